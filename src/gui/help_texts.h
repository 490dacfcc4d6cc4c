#pragma once
// Longer texts shown in the window.

extern const char* const kMainHelpText;      // MemoHelp of the help page
extern const char* const kScriptInfoText;    // STextInfo of the library catalogue page
extern const char* const kRgbLogStartNote;   // MemoRGBLog before a conversion
extern const char* const kOzonLogStartNote;  // MemoOzonLog before a conversion
extern const char* const kOpenLibraryLogStartNote;  // MemoOpenLibraryLog before a conversion
extern const char* const kSetFlagHelpText;   // MemoHelp of the error-flag dialog
extern const char* const kSiglaHelpText;     // MemoHelpSigla of the union catalogue page
extern const char* const kDoiInfoText;      // the note atop the DOI page
