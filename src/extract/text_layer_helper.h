#pragma once
// The text-layer helper (ambrel-textd) as the batch uses it: one helper process per thread that
// reads books (each lane of the batch is a thread), started at its first request and kept for the
// next ones, so a book's document is opened once instead of once per tool command. A request is
// waited for as RunAndWait waits for a tool: in slices with the user interface kept working, cut
// short by Stop, and the helper killed when it outlives the time limit (a document that hangs or
// crashes the library takes the helper with it, never the batch); the next request starts a new
// one.

#include <string>
#include <string_view>

#include "extract/text_layer_protocol.h"

namespace ambrel {

struct ToolContext;

inline constexpr std::string_view kTextHelperName = "ambrel-textd";

// Throws FileError when the helper cannot be found beside the program or on PATH.
void RequireTextHelper();

enum class HelperRun {
  Answered,  // `answer` holds what the tool would have given
  Stopped,   // the stop request cut the wait short; the helper was killed
  TimedOut,  // it outlived the limit: killed, "Terminate Process " + shown logged, the book's trouble noted
  Failed,    // it could not be started, or it ended without answering (a crash)
};

// Asks the calling thread's helper.
HelperRun AskTextHelper(const ToolContext& context, const LayerRequest& request, int limitSeconds,
                        std::string_view shown, LayerAnswer& answer);

// Ends the calling thread's helper, if it has one: a run that is over keeps no process.
void EndTextHelper();

}  // namespace ambrel
