#include "core/Instance_Class.h"

CInstance::CInstance(double x, double y, int id, int objectind)
    : i_id(id), i_x(x), i_y(y), i_xstart(x), i_ystart(y), i_xprevious(x), i_yprevious(y), i_objectindex(objectind) {}

void CInstance::Assign(const CInstance& inst) { *this = inst; }

void CInstance::SetPosition(double nx, double ny) {
    if (nx == i_x && ny == i_y) return;
    i_x = nx;
    i_y = ny;
}

int CInstance::GetAlarm(int numb) const {
    if (numb < 0 || numb > 11) return -1;
    return i_timer[static_cast<std::size_t>(numb)];
}

void CInstance::SetAlarm(int numb, int value) {
    if (numb < 0 || numb > 11) return;
    i_timer[static_cast<std::size_t>(numb)] = value;
}
