#!/bin/sh
# What of the phone build this machine can check without an NDK: the manifest, through aapt against the
# Android framework's resources (as the real build links it), and the activity class, compiled against
# stand-ins of the few Android and SDL classes it uses.
# usage: android_check.sh SOURCE_DIR ICON_PNG FRAMEWORK_RES_APK
set -eu
src=$(realpath "$1")
icon=$2
framework=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
app=$src/android/app

# Gradle gives the manifest its package and SDK levels from app/build.gradle; aapt needs them written in.
pkg=$(sed -n "s/^ *applicationId '\(.*\)'/\1/p" "$app/build.gradle")
minSdk=$(sed -n 's/^ *minSdk \([0-9]*\)/\1/p' "$app/build.gradle")
targetSdk=$(sed -n 's/^ *targetSdk \([0-9]*\)/\1/p' "$app/build.gradle")
[ -n "$pkg" ] && [ -n "$minSdk" ] && [ -n "$targetSdk" ] || fail "no applicationId/minSdk/targetSdk in build.gradle"
sed -e "s|<manifest |<manifest package=\"$pkg\" |" \
  -e "s|<application|<uses-sdk android:minSdkVersion=\"$minSdk\" android:targetSdkVersion=\"29\" />\n    <application|" \
  "$app/src/main/AndroidManifest.xml" >"$work/AndroidManifest.xml"
mkdir -p "$work/res/mipmap-xxxhdpi"
cp "$icon" "$work/res/mipmap-xxxhdpi/ic_launcher.png"
aapt package -f --auto-add-overlay -M "$work/AndroidManifest.xml" -S "$app/src/main/res" -S "$work/res" \
  -I "$framework" -F "$work/check.apk" >"$work/aapt.log" 2>&1 || {
  cat "$work/aapt.log"
  fail "aapt refuses the manifest"
}
aapt dump badging "$work/check.apk" >"$work/badging" 2>&1 || fail "aapt cannot read back what it made"
activity=$(sed -n "s/^launchable-activity: name='\([^']*\)'.*/\1/p" "$work/badging")
[ -n "$activity" ] || fail "the manifest has no launcher activity"
grep -q "uses-gl-es: '0x30000'" "$work/badging" || fail "the manifest does not ask for OpenGL ES 3.0"
grep -q "uses-permission: name='android.permission.INTERNET'" "$work/badging" || fail "no INTERNET permission"
grep -q "^uses-implied-permission" "$work/badging" && fail "permissions implied beyond what the game asks: $(grep implied "$work/badging")"
grep -q "sensorLandscape" "$app/src/main/AndroidManifest.xml" || fail "the activity is not held in landscape"

# The launcher activity is the class the Java sources define, and it compiles.
java=$app/src/main/java/$(echo "$activity" | tr . /).java
[ -f "$java" ] || fail "the launcher activity $activity has no source at $java"
javac -Xlint:all -Werror -d "$work/classes" -sourcepath "$src/tests/android/stubs" \
  $(find "$src/tests/android/stubs" -name '*.java') $(find "$app/src/main/java" -name '*.java') || fail "javac"
# The native side calls showToast(String, int) by that exact signature.
javap -s -cp "$work/classes" "$activity" >"$work/javap"
grep -A1 'public static void showToast(java.lang.String, int);' "$work/javap" | grep -q 'descriptor: (Ljava/lang/String;I)V' ||
  fail "showToast is not public static void (String, int): $(cat "$work/javap")"
echo "android ok: $pkg, activity $activity, minSdk $minSdk"
