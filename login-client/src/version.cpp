// Placeholder unit until the library's sources land.
