package android.app;

import android.content.Context;
import android.os.Bundle;

/** Compile-check stand-in: runs posted work at once and keeps its cache in the temporary folder. */
public class Activity extends Context {
    protected void onCreate(Bundle savedInstanceState) {
    }

    protected void onDestroy() {
    }

    public final void runOnUiThread(Runnable action) {
        action.run();
    }

    @Override
    public java.io.File getCacheDir() {
        return new java.io.File(System.getProperty("java.io.tmpdir"));
    }
}
