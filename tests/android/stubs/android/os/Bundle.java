package android.os;

/** Compile-check stand-in. */
public final class Bundle {
}
