package android.widget;

import android.content.Context;

/** Compile-check stand-in that remembers the last toast shown, for the JNI test to read. */
public class Toast {
    public static final int LENGTH_SHORT = 0;
    public static final int LENGTH_LONG = 1;

    public static String lastText;
    public static int lastLength = -1;
    public static int shown;

    private final CharSequence text;
    private final int length;

    private Toast(CharSequence text, int length) {
        this.text = text;
        this.length = length;
    }

    public static Toast makeText(Context context, CharSequence text, int duration) {
        return new Toast(text, duration);
    }

    public void show() {
        lastText = text.toString();
        lastLength = length;
        shown++;
    }
}
