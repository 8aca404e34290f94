#pragma once
// The collision phase: for each pair of objects with a collision event, the
// overlapping instances perform their events, solid ones stepping back.
// Pairs of instances are rejected on their bounding boxes before any mask
// is compared.

void Handle_Collisions();
