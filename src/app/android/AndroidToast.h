// The phone's toast: the game's short notices shown by Android itself, through the activity's Java side.
#pragma once

#include <jni.h>

#include <string>

#include "services/toast/PlatformToast.h"

namespace g22::app {

// The Java side the toast calls: `static void showToast(String, int)` on the game's activity class.
inline constexpr const char* kToastMethod = "showToast";
inline constexpr const char* kToastSignature = "(Ljava/lang/String;I)V";

// Calls activityClass.showToast(text, 0 short | 1 long) on env's thread; false (with the Java exception
// cleared and described in `error`) when the call could not be made.
bool CallJavaToast(JNIEnv* env, jclass activityClass, const std::string& text, ToastDuration duration,
                   std::string* error);

#ifdef __ANDROID__
// The toast service on a phone. Show is called on the game's thread; Java posts the toast to the UI thread.
class AndroidToast : public PlatformToast {
 public:
  void Show(const std::string& text, ToastDuration duration) override;
};

// Where the save, the log and the device id live on the phone (the app's internal files), and the music
// cache (the app's cache folder); empty when Android did not say.
std::string AndroidDataDir();
std::string AndroidCacheDir();
#endif

}  // namespace g22::app
