// The file the test programs' shared precompiled header of GoogleTest is made with.
