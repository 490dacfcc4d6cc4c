#pragma once
// The runs of the two online catalogues over the work list, rebuilt from the book folder first:
// every book with an ".ISBN" satellite and no ".NameBook" is looked up, and the run's log says
// whether a title was found. The caption of the start button shows the progress. Stop ends the
// run after the book in hand; a book whose look-up a stop cut short gets no satellite and no log
// line, so the next run asks for it again.

namespace ambrel {

class Engine;

// "Start Script": the library catalogue of EditScript; log MemoScriptLog. False when the book
// folder is missing (the work log and the status say so).
bool RunScriptLookup(Engine& engine);
// "Start Sigla": the union catalogue of EditUrlSigla; log MemoLogSigla. False as above.
bool RunUnionLookup(Engine& engine);

}  // namespace ambrel
