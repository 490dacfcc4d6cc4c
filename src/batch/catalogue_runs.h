#pragma once
// The runs of the two online catalogues over the work list, rebuilt from the book folder first
// (unless the caller has built it: the command line's --list and --filter): every book with an
// ".ISBN" satellite and no ".NameBook" is looked up, and the run's log says whether a title was
// found, or that a download failed and why (counted apart from "not found"; the book is asked
// again next time). The caption of the start button shows the progress. Stop ends the run after
// the book in hand; a book whose look-up a stop cut short gets no satellite and no log line, so
// the next run asks for it again. A run without a request template does not start.

namespace ambrel {

class Engine;

// "Start Script": the library catalogue of EditScript; log MemoScriptLog. False when the book
// folder is missing or the template empty (the logs and the status say so), or when any
// download failed.
bool RunScriptLookup(Engine& engine, bool rebuildList = true);
// "Start Sigla": the union catalogue of EditUrlSigla; log MemoLogSigla. False as above.
bool RunUnionLookup(Engine& engine, bool rebuildList = true);

}  // namespace ambrel
