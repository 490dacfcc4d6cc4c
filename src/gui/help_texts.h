#pragma once
// Longer texts shown in the window.

extern const char* const kMainHelpText;      // MemoHelp of the help page
extern const char* const kRgbLogStartNote;   // MemoRGBLog before a conversion
extern const char* const kOzonLogStartNote;  // MemoOzonLog before a conversion
extern const char* const kOpenLibraryLogStartNote;  // MemoOpenLibraryLog before a conversion
extern const char* const kSetFlagHelpText;          // MemoHelp of the error-flag dialog
