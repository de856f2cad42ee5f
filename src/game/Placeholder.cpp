// Placeholder translation unit so the layer links before its first component lands.
