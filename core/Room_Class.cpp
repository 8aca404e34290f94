#include "core/Room_Class.h"

#include <algorithm>

int Room_LastInstanceId = 100000;
RRoomObjectHooks Room_ObjectHooks;
CRoom* Run_CurrentRoom = nullptr;

CInstance* CRoom::Instance(int numb) const {
    if (numb < 0 || numb >= Number()) return nullptr;
    return r_instance[static_cast<std::size_t>(numb)].get();
}

CInstance* CRoom::Instance_Deact(int numb) const {
    if (numb < 0 || numb >= Number_Deact()) return nullptr;
    return r_instance_deact[static_cast<std::size_t>(numb)].get();
}

void CRoom::ResizeObjLists(int atLeast) {
    int n = Room_ObjectHooks.count ? Room_ObjectHooks.count() : 0;
    n = std::max({n, atLeast, static_cast<int>(r_obj_instance.size())});
    r_obj_instance.resize(static_cast<std::size_t>(n));
    r_obj_instance_recursive.resize(static_cast<std::size_t>(n));
}

void CRoom::AddToObjLists(CInstance* inst) {
    int obj = inst->i_objectindex;
    if (obj < 0) return;
    ResizeObjLists(obj + 1);
    r_obj_instance[static_cast<std::size_t>(obj)].push_back(inst);
    // The object itself, then each ancestor (the chain has no cycles; the
    // bound guards against a broken one).
    int n = static_cast<int>(r_obj_instance_recursive.size());
    for (int k = obj, guard = 0; k >= 0 && k < n && guard <= n; ++guard) {
        r_obj_instance_recursive[static_cast<std::size_t>(k)].push_back(inst);
        k = Room_ObjectHooks.parent ? Room_ObjectHooks.parent(k) : -1;
    }
}

CInstance* CRoom::AddInstance(double x, double y, int objectind) {
    r_instance.push_back(std::make_unique<CInstance>(x, y, ++Room_LastInstanceId, objectind));
    CInstance* inst = r_instance.back().get();
    AddToObjLists(inst);
    return inst;
}

void CRoom::ClearInstances() {
    r_instance.clear();
    for (auto& l : r_obj_instance) l.clear();
    for (auto& l : r_obj_instance_recursive) l.clear();
}

void CRoom::Obj_Update() { Obj_Update_Recursive(); }

void CRoom::Obj_Update_Recursive() {
    ResizeObjLists(0);
    for (auto& l : r_obj_instance) l.clear();
    for (auto& l : r_obj_instance_recursive) l.clear();
    for (auto& inst : r_instance) AddToObjLists(inst.get());
}

void CRoom::RemoveMarked() {
    auto it = std::remove_if(r_instance.begin(), r_instance.end(), [](const auto& p) { return p->i_marked; });
    if (it == r_instance.end()) return;
    r_instance.erase(it, r_instance.end());
    Obj_Update_Recursive();
}

void CRoom::UpdateActive() {
    bool change = std::any_of(r_instance.begin(), r_instance.end(), [](const auto& p) { return p->i_deactivated; }) ||
                  std::any_of(r_instance_deact.begin(), r_instance_deact.end(),
                              [](const auto& p) { return !p->i_deactivated; });
    if (!change) return;
    std::vector<std::unique_ptr<CInstance>> active, deact;
    for (auto& p : r_instance)
        if (!p->i_deactivated) active.push_back(std::move(p));
    for (auto& p : r_instance_deact)
        if (p->i_deactivated) deact.push_back(std::move(p));
    for (auto& p : r_instance_deact)
        if (p) active.push_back(std::move(p));
    for (auto& p : r_instance)
        if (p) deact.push_back(std::move(p));
    r_instance = std::move(active);
    r_instance_deact = std::move(deact);
    Obj_Update_Recursive();
}

int CRoom::Obj_Number(int objind) const {
    if (objind < 0 || objind >= static_cast<int>(r_obj_instance.size())) return 0;
    return static_cast<int>(r_obj_instance[static_cast<std::size_t>(objind)].size());
}

CInstance* CRoom::Obj_Instance(int objind, int numb) const {
    if (numb < 0 || numb >= Obj_Number(objind)) return nullptr;
    return r_obj_instance[static_cast<std::size_t>(objind)][static_cast<std::size_t>(numb)];
}

int CRoom::Obj_Number_Recursive(int objind) const {
    if (objind < 0 || objind >= static_cast<int>(r_obj_instance_recursive.size())) return 0;
    return static_cast<int>(r_obj_instance_recursive[static_cast<std::size_t>(objind)].size());
}

CInstance* CRoom::Obj_Instance_Recursive(int objind, int numb) const {
    if (numb < 0 || numb >= Obj_Number_Recursive(objind)) return nullptr;
    return r_obj_instance_recursive[static_cast<std::size_t>(objind)][static_cast<std::size_t>(numb)];
}

const std::vector<CInstance*>* CRoom::Obj_List_Recursive(int objind) const {
    if (objind < 0 || objind >= static_cast<int>(r_obj_instance_recursive.size())) return nullptr;
    return &r_obj_instance_recursive[static_cast<std::size_t>(objind)];
}
