#pragma once
// The start-up check for a Java runtime (apktool and the signing tool need one).

// Runs "java -version" (merged channels, 30 s), logs what it printed and
// returns whether the output names a Java version.
bool probeJdk();
