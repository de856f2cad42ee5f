// The phone's toast call through JNI, made here against a real Java VM running the game's activity class
// (over stand-ins of the Android classes it uses, which remember the last toast).
#include <gtest/gtest.h>
#include <jni.h>

#include <string>

#include "app/android/AndroidToast.h"

namespace g22::app {
namespace {

// Runs the tests against one Java VM shared by the whole suite, since a process can't create a
// second one. SetUp looks the classes up again for each test and notes how many toasts were
// already shown.
class JniToast : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The VM option holds only a pointer into this string, so the string must outlive the call
    // that creates the VM.
    static std::string classPath = std::string("-Djava.class.path=") + G22_ANDROID_CLASSES;
    JavaVMOption options[2];
    options[0].optionString = classPath.data();
    options[1].optionString = const_cast<char*>("-Xrs");  // the VM leaves the test's signals alone
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = 2;
    args.options = options;
    ASSERT_EQ(JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args), JNI_OK);
  }

  void SetUp() override {
    // A failed assertion in the suite's set-up only leaves that function; this one stops the test
    // before a null env is used.
    ASSERT_NE(env, nullptr);
    activityClass = env->FindClass("br/com/garagem22/Garagem22Activity");
    ASSERT_NE(activityClass, nullptr) << "the activity class is not on the class path";
    toastClass = env->FindClass("android/widget/Toast");
    ASSERT_NE(toastClass, nullptr);
    // The counter is a Java static that carries over from test to test, so tests compare against
    // this baseline and not zero.
    shownBefore = Shown();
  }

  // An activity as Android makes it: created, then onCreate.
  jobject StartActivity() {
    // AllocObject runs no constructor; the activity's state comes from the onCreate call below.
    jobject a = env->AllocObject(activityClass);
    jmethodID onCreate = env->GetMethodID(activityClass, "onCreate", "(Landroid/os/Bundle;)V");
    env->CallVoidMethod(a, onCreate, nullptr);
    EXPECT_FALSE(env->ExceptionCheck());
    return a;
  }
  void StopActivity(jobject a) {
    env->CallVoidMethod(a, env->GetMethodID(activityClass, "onDestroy", "()V"));
    env->DeleteLocalRef(a);
  }

  int Shown() { return env->GetStaticIntField(toastClass, env->GetStaticFieldID(toastClass, "shown", "I")); }
  int LastLength() { return env->GetStaticIntField(toastClass, env->GetStaticFieldID(toastClass, "lastLength", "I")); }
  // The last toast's text as UTF-8, converted by Java itself.
  std::string LastText() {
    // JNI's own UTF functions would give a character beyond the BMP as six bytes. String.getBytes
    // gives the standard four, which compare equal to the C++ literal.
    auto text = static_cast<jstring>(
        env->GetStaticObjectField(toastClass, env->GetStaticFieldID(toastClass, "lastText", "Ljava/lang/String;")));
    // Keeps a missing text apart from an empty one, which is a valid toast here.
    if (text == nullptr) return "(none)";
    jclass stringClass = env->FindClass("java/lang/String");
    jstring charset = env->NewStringUTF("UTF-8");
    auto bytes = static_cast<jbyteArray>(
        env->CallObjectMethod(text, env->GetMethodID(stringClass, "getBytes", "(Ljava/lang/String;)[B"), charset));
    // The Java array has no terminating zero, so its length sets the string's size.
    std::string out(static_cast<size_t>(env->GetArrayLength(bytes)), '\0');
    env->GetByteArrayRegion(bytes, 0, static_cast<jsize>(out.size()), reinterpret_cast<jbyte*>(out.data()));
    return out;
  }

  static inline JavaVM* vm = nullptr;
  static inline JNIEnv* env = nullptr;
  jclass activityClass = nullptr;
  jclass toastClass = nullptr;
  int shownBefore = 0;
};

TEST_F(JniToast, TextAndLengthReachAndroidsToastUnchanged) {
  jobject activity = StartActivity();
  struct Case {
    std::string text;
    ToastDuration duration;
    // Android's own constants: 0 is LENGTH_SHORT, 1 is LENGTH_LONG.
    int androidLength;
  };
  const Case cases[] = {
      {"Sem Dinheiro Suficiente", ToastDuration::Short, 0},
      // Accents, and a character beyond the BMP that modified UTF-8 would mangle.
      {"INVÁLIDO: peça não comprada \xF0\x9F\x9A\x97", ToastDuration::Long, 1},
      {"", ToastDuration::Short, 0},
  };
  int shown = shownBefore;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    ASSERT_TRUE(CallJavaToast(env, activityClass, c.text, c.duration, &error)) << error;
    // Each call must show exactly one toast, the empty text included: after the third case the
    // count is shownBefore + 3.
    EXPECT_EQ(Shown(), ++shown);
    EXPECT_EQ(LastText(), c.text);
    EXPECT_EQ(LastLength(), c.androidLength);
  }
  StopActivity(activity);
}

TEST_F(JniToast, WithoutAnActivityTheToastIsDroppedQuietly) {
  jobject activity = StartActivity();
  StopActivity(activity);
  std::string error;
  // True means the Java call went through, not that a toast appeared; the unchanged count below
  // shows that it was dropped.
  EXPECT_TRUE(CallJavaToast(env, activityClass, "Sem Dinheiro Suficiente", ToastDuration::Short, &error)) << error;
  EXPECT_EQ(Shown(), shownBefore);
  EXPECT_FALSE(env->ExceptionCheck());
}

TEST_F(JniToast, AClassWithoutTheMethodIsAnErrorNotAPendingException) {
  std::string error;
  // Object has no such method, and a failed JNI method lookup raises a Java exception. The call
  // has to turn that into a false result and an error naming the method, with the exception
  // cleared.
  EXPECT_FALSE(CallJavaToast(env, env->FindClass("java/lang/Object"), "x", ToastDuration::Short, &error));
  EXPECT_NE(error.find("showToast"), std::string::npos) << error;
  EXPECT_FALSE(env->ExceptionCheck()) << "a Java exception was left pending for the next JNI call";
}

}  // namespace
}  // namespace g22::app
