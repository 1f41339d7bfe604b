// Work shared out over a few threads of the calling stage: the items of a batch are handed out
// one at a time to the caller and to helper threads of one pool for the whole program (started
// at the first call that asks for more than one thread, as many as the processors but one,
// asleep between calls, ended at the program's end), so a stage can use the cores the two
// channels' workers leave idle. Each thread works on what the caller gives it for its worker
// number; nothing else is shared.
#pragma once

#include <functional>

namespace orvo {

// The threads one channel's stage may use: half the processors this process may run on (the
// two channels run side by side), at least 1.
int CoresPerChannel();
// Every processor this process may run on, at least 1: the threads of a step that runs alone
// (a train's save or load, while no stage works).
int ProcessCores();

// Runs Job(Item, Worker) for every Item 0..Count-1 on at most Threads threads (the caller is
// worker 0; workers are numbered 0..Threads-1, each used by one thread only) and returns when
// all have ended. Items are handed out in ascending order. Fewer threads than asked may take
// part (the pool's helpers may be busy with other callers' batches, or the pool is smaller);
// the caller alone may do all items, so no job may wait for another item's job. A job may
// itself call ShareWork. When a job throws, no further item is handed out and the first
// exception is thrown again once every thread has ended its item.
void ShareWork(int Count, int Threads, const std::function<void(int Item, int Worker)>& Job);

// ShareWork for items whose faults are told in their order (the frames of a file read or
// written): when jobs throw, the exception of the lowest item that threw is thrown again,
// whatever the order the threads met them in. Every item before it has run; items after the
// lowest fault known so far are not started.
void ShareWorkInOrder(int Count, int Threads, const std::function<void(int Item, int Worker)>& Job);

}  // namespace orvo
