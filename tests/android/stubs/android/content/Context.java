package android.content;

/** Compile-check stand-in: only what the game's activity uses. */
public abstract class Context {
    public abstract java.io.File getCacheDir();
}
