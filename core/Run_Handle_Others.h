#pragma once
// The step phases without input: begin, normal and end step with the
// triggers of each moment, time lines, alarms, and the outside and boundary
// events. Every dispatch goes through the per-event object lists: for each
// listed object in order and each of its active instances (its count taken
// when the object's turn begins), skipping marked ones.

// Performs event (type, number) for the listed instances.
void Handle_Dispatch(int type, int number);
// Moment 1 begin, 0 normal, 2 end: the triggers of that moment, then the
// step events (3, moment).
void Handle_Step(int moment);
void Handle_TimeLines();
void Handle_Alarms();
void Handle_Outside();
