#pragma once
// The process's freed memory given back to the system. The allocator keeps
// what a large step freed (grouping keys, result rows, the workers' blocks)
// in its arenas, resident, for reuse; after a step that built much of it,
// that memory is handed back so that the program holds only what it uses.

namespace core {

// Fixed allocator thresholds, set once before the first worker threads start.
// Left sliding, each large block freed raises them, and every worker thread's
// arena then keeps up to 64 MB free at its end, where nothing hands it back.
void fix_allocator_thresholds();

// Hands the allocator's free pages back to the system (every thread's
// arena). Costs milliseconds when much is free: after large steps only.
void give_back_free_memory();
// The same once the event loop next runs, that is after the whole user step
// that called it (its result window opened, its temporaries gone); at once
// when there is no event loop or when called from another thread.
void give_back_free_memory_soon();

}  // namespace core
