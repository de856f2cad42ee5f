/*
 * Turns UTF-8 text into a Java string and hands it to a static method on the activity's class, and
 * asks SDL and that same class for the app's storage folders. Show and AndroidCacheDir both get
 * the class through ActivityClass and release it themselves. Failures on the Java side end as a
 * false return, a log line or an empty string.
 */
#include "app/android/AndroidToast.h"

#include <cstdint>
#include <vector>

#ifdef __ANDROID__
#include <SDL.h>
#include <SDL_system.h>
#endif

namespace g22::app {

namespace {

// JNI's NewStringUTF takes "modified UTF-8", which differs from UTF-8 for U+0000 and for characters beyond
// the BMP; a Java string made from UTF-16 code units is right for every text.
std::vector<jchar> ToUtf16(const std::string& s) {
  std::vector<jchar> out;
  // Bytes bound the units: sequences of one to three bytes give one unit, four bytes give two.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // A stray continuation byte, or a lead byte whose sequence would run past the end, keeps these
    // defaults: one U+FFFD, then decoding resumes at the next byte.
    uint32_t cp = 0xfffd;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 0x6 && i + 1 < s.size()) {
      cp = ((c & 0x1fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3fu);
      len = 2;
    } else if ((c >> 4) == 0xe && i + 2 < s.size()) {
      cp = ((c & 0x0fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3fu) << 6) |
           (static_cast<unsigned char>(s[i + 2]) & 0x3fu);
      len = 3;
    } else if ((c >> 3) == 0x1e && i + 3 < s.size()) {
      cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3fu) << 12) |
           ((static_cast<unsigned char>(s[i + 2]) & 0x3fu) << 6) | (static_cast<unsigned char>(s[i + 3]) & 0x3fu);
      len = 4;
    }
    // Beyond the BMP a surrogate pair is needed: U+1F600 leaves 0xF600, which gives 0xD83D and
    // 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<jchar>(0xd800 + (cp >> 10)));
      out.push_back(static_cast<jchar>(0xdc00 + (cp & 0x3ff)));
    } else {
      out.push_back(static_cast<jchar>(cp));
    }
    i += len;
  }
  return out;
}

// Returns true if a Java exception was pending. It is cleared because most JNI calls are not
// allowed while one is pending; `error` is left untouched when there was none.
bool TakeException(JNIEnv* env, const char* what, std::string* error) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  if (error) *error = what;
  return true;
}

}  // namespace

bool CallJavaToast(JNIEnv* env, jclass activityClass, const std::string& text, ToastDuration duration,
                   std::string* error) {
  jmethodID show = env->GetStaticMethodID(activityClass, kToastMethod, kToastSignature);
  if (show == nullptr) {
    env->ExceptionClear();  // NoSuchMethodError
    if (error) *error = "the activity has no static showToast(String, int)";
    return false;
  }
  std::vector<jchar> units = ToUtf16(text);
  // The length is passed explicitly, so a U+0000 inside the text does not cut it short.
  jstring jtext = env->NewString(units.data(), static_cast<jsize>(units.size()));
  if (jtext == nullptr || TakeException(env, "cannot make the toast's Java string", error)) return false;
  env->CallStaticVoidMethod(activityClass, show, jtext, duration == ToastDuration::Long ? 1 : 0);
  env->DeleteLocalRef(jtext);
  return !TakeException(env, "showToast threw", error);
}

#ifdef __ANDROID__
namespace {

// The activity's class, found through the activity SDL runs (FindClass on the game's thread would search
// the system class loader, which does not know the app's classes).
jclass ActivityClass(JNIEnv* env) {
  jobject activity = static_cast<jobject>(SDL_AndroidGetActivity());
  if (activity == nullptr) return nullptr;
  jclass cls = env->GetObjectClass(activity);
  // The class is a separate local reference, so it outlives this one; the caller must delete it.
  env->DeleteLocalRef(activity);
  return cls;
}

}  // namespace

void AndroidToast::Show(const std::string& text, ToastDuration duration) {
  JNIEnv* env = static_cast<JNIEnv*>(SDL_AndroidGetJNIEnv());
  if (env == nullptr) return;
  jclass cls = ActivityClass(env);
  if (cls == nullptr) return;
  std::string error;
  if (!CallJavaToast(env, cls, text, duration, &error)) SDL_Log("toast not shown: %s", error.c_str());
  env->DeleteLocalRef(cls);
}

std::string AndroidDataDir() {
  const char* dir = SDL_AndroidGetInternalStoragePath();
  return dir ? dir : "";
}

// An empty result still counts as a chosen folder in main, so it does not fall back to
// DefaultCacheDir.
std::string AndroidCacheDir() {
  JNIEnv* env = static_cast<JNIEnv*>(SDL_AndroidGetJNIEnv());
  if (env == nullptr) return "";
  jclass cls = ActivityClass(env);
  if (cls == nullptr) return "";
  std::string dir;
  jmethodID get = env->GetStaticMethodID(cls, "cacheDir", "()Ljava/lang/String;");
  if (get != nullptr) {
    auto jdir = static_cast<jstring>(env->CallStaticObjectMethod(cls, get));
    if (jdir != nullptr) {
      const char* chars = env->GetStringUTFChars(jdir, nullptr);
      if (chars) dir = chars;
      env->ReleaseStringUTFChars(jdir, chars);
      env->DeleteLocalRef(jdir);
    }
  }
  // Covers both a missing cacheDir method and one that threw; `dir` is then still empty.
  env->ExceptionClear();
  env->DeleteLocalRef(cls);
  return dir;
}
#endif

}  // namespace g22::app
