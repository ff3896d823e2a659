#pragma once

// Keeps Alt+letter chords out of text: a chord whose button is hidden or
// disabled would otherwise type its letter into the focused field (Alt+T
// while a name is pending). Installed once for the whole program; the
// windows install it when they are made.
void InstallAltKeyGuard();
