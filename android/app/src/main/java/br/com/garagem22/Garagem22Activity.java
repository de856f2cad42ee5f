package br.com.garagem22;

import android.app.Activity;
import android.os.Bundle;
import android.widget.Toast;

import org.libsdl.app.SDLActivity;

/**
 * The game's one activity: SDL's activity running libmain.so, plus the toast the game's native code asks for.
 */
public class Garagem22Activity extends SDLActivity {
    /** The toast lengths the native side passes: 0 short, 1 long. */
    public static final int TOAST_SHORT = 0;
    public static final int TOAST_LONG = 1;

    private static Garagem22Activity current;

    @Override
    protected void onCreate(Bundle savedInstanceState) {
        super.onCreate(savedInstanceState);
        current = this;
    }

    @Override
    protected void onDestroy() {
        if (current == this) {
            current = null;
        }
        super.onDestroy();
    }

    /** The native libraries, in load order: SDL first, then the game, which SDL calls through SDL_main. */
    @Override
    protected String[] getLibraries() {
        return new String[] {"SDL2", "c++_shared", "main"};
    }

    /**
     * Called from the game's thread through JNI. A toast must be made on the UI thread, so it is posted there;
     * with no activity alive (the game is closing) the message is dropped.
     */
    public static void showToast(final String text, final int duration) {
        final Activity activity = current;
        if (activity == null || text == null) {
            return;
        }
        final int length = duration == TOAST_LONG ? Toast.LENGTH_LONG : Toast.LENGTH_SHORT;
        activity.runOnUiThread(new Runnable() {
            @Override
            public void run() {
                Toast.makeText(activity, text, length).show();
            }
        });
    }

    /** Where the music cache lives: the app's cache folder, which Android may empty when storage is short. */
    public static String cacheDir() {
        final Activity activity = current;
        return activity == null ? "" : activity.getCacheDir().getAbsolutePath();
    }
}
