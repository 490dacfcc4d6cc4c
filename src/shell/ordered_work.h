#pragma once
// Work on a stream of blocks spread over the processor's cores, its results used in the order of
// the blocks, on the calling thread. For converting large files: the calling thread reads the
// blocks and writes the results, the cores convert.

#include <algorithm>
#include <deque>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "shell/cpu_count.h"

namespace ambrel {

// How many blocks are worked on at once: one a core, at least one, at most sixteen (each holds a
// block and its result: a few megabytes). The conversions measured still gain at twelve.
inline unsigned WorkThreads() { return std::clamp(UsableCpuCount(), 1u, 16u); }

// read(Block&) fills the next block and returns false at the end; work(Block&, Result&) runs on
// another thread, turns a block into its result (both are reused: a result comes as the last
// block left it), and must touch nothing shared but what is safe to; use(Result&) runs here, in
// the order of the blocks, and returns false to stop (blocks read ahead are worked on and
// dropped). An exception of work
// comes out of here. Blocks and results are kept and reused: large files, no allocation a block.
// Input of one block is worked on here, without starting a thread: a small file costs little.
template <class Block, class Result, class Read, class Work, class Use>
void RunInOrder(Read read, Work work, Use use, unsigned threads = WorkThreads()) {
  struct Slot {
    Block block;
    Result result;
    std::future<void> done;
  };
  std::vector<std::unique_ptr<Slot>> slots;
  std::vector<Slot*> idleSlots;
  for (unsigned i = 0; i < threads + 1; ++i) idleSlots.push_back(slots.emplace_back(std::make_unique<Slot>()).get());
  std::deque<Slot*> running;
  auto finishAll = [&] {
    for (Slot* slot : running) slot->done.wait();
  };
  bool more = true, go = true;
  // Two blocks read ahead tell whether threads are worth starting.
  Slot* first = idleSlots.back();
  if (!read(first->block)) return;
  idleSlots.pop_back();
  Slot* second = idleSlots.back();
  if (!read(second->block)) {
    work(first->block, first->result);
    use(first->result);
    return;
  }
  idleSlots.pop_back();
  for (Slot* slot : {first, second}) {
    slot->done = std::async(std::launch::async, [&work, slot] { work(slot->block, slot->result); });
    running.push_back(slot);
  }
  try {
    while (go) {
      while (more && !idleSlots.empty()) {
        Slot* slot = idleSlots.back();
        more = read(slot->block);
        if (!more) break;
        idleSlots.pop_back();
        slot->done = std::async(std::launch::async, [&work, slot] { work(slot->block, slot->result); });
        running.push_back(slot);
      }
      if (running.empty()) break;
      Slot* slot = running.front();
      slot->done.wait();
      running.pop_front();
      idleSlots.push_back(slot);
      slot->done.get();
      go = use(slot->result);
    }
  } catch (...) {
    finishAll();  // no thread may outlive the blocks and results it works on
    throw;
  }
  finishAll();
}

}  // namespace ambrel
