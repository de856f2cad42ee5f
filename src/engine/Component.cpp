/*
 * Passes a component's timed calls and sequences on to its world, which keeps the schedule. Calls
 * are registered by operation name, and Invoke() finds such an operation through the type's
 * reflected table. A sequence's waits also return to the world, through the id held in its
 * promise.
 */
#include "engine/Component.h"

#include "engine/GameObject.h"
#include "engine/World.h"

namespace g22 {

Component::~Component() = default;

void Component::CallLater(std::string_view operation, float delaySeconds) {
  world_->ScheduleCall(*this, operation, delaySeconds, 0.0f);
}

void Component::CallRepeating(std::string_view operation, float firstDelaySeconds, float periodSeconds) {
  world_->ScheduleCall(*this, operation, firstDelaySeconds, periodSeconds);
}

void Component::CancelCalls(std::string_view operation) { world_->CancelCalls(*this, operation); }

bool Component::IsCallPending(std::string_view operation) const { return world_->IsCallPending(*this, operation); }

void Component::StartSequence(Sequence sequence) {
  // Takes the coroutine out of its wrapper, so from here on it must be either destroyed or handed
  // to the world.
  Sequence::Handle h = sequence.Release();
  if (!h) return;
  if (destroyed_ || !object_->ActiveInHierarchy()) {
    h.destroy();  // a hidden object runs no sequences
    return;
  }
  world_->AdoptSequence(*this, h);
}

void Component::StopAllSequences() {
  std::vector<uint64_t> ids;
  // Emptied before the loop, so that stopping a sequence can't disturb the list being walked.
  ids.swap(sequences_);
  for (uint64_t id : ids) world_->StopSequence(id);
}

bool Component::Invoke(std::string_view operation, const Value& arg) {
  const OperationInfo* op = Type().FindOperation(operation);
  if (op == nullptr) return false;
  op->invoke(*this, arg);
  return true;
}

// Only the id is queued, not the coroutine handle, so the world looks the sequence up again when
// its time comes.
void Wait::await_suspend(Sequence::Handle h) const { h.promise().world->ScheduleResume(h.promise().id, seconds); }

void NextFrame::await_suspend(Sequence::Handle h) const { h.promise().world->ScheduleNextFrame(h.promise().id); }

}  // namespace g22
