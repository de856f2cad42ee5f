package org.libsdl.app;

import android.app.Activity;

/** Compile-check stand-in for SDL's activity: the part the game's activity overrides. */
public class SDLActivity extends Activity {
    protected String[] getLibraries() {
        return new String[] {"SDL2", "main"};
    }
}
