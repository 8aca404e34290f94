#pragma once
// The collision phase: for each pair of objects with a collision event, the
// overlapping instances perform their events, solid ones stepping back.
// Pairs of instances are rejected on their bounding boxes before any mask
// is compared. An object pair with many instance pairs finds the instances
// that may meet through a grid of boxes, in the same order as one by one.

void Handle_Collisions();

// Object pairs whose instance counts multiply to at least this go through
// the grid (tests set it to 0 or to a huge value to compare both ways).
extern long long Handle_GridPairs;
