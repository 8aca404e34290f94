#pragma once
// CRoom: a room and its instances. This holds the active and deactivated
// instance arrays and the per-object lists that the scripting language walks
// (with statements, variables of an object or of all instances); the room's
// settings, layers, views and tiles are completed with the room model.
#include <memory>
#include <vector>

#include "core/Instance_Class.h"

// The id of the last instance created (ids of instances start above 100000).
extern int Room_LastInstanceId;

// The object model's parent chain, used for the recursive per-object lists:
// the parent index of an object (negative for none) and the object count.
// Installed by the object registry; without it objects have no parents and
// the lists grow to the highest object index seen.
struct RRoomObjectHooks {
    int (*parent)(int objectind) = nullptr;
    int (*count)() = nullptr;
};
extern RRoomObjectHooks Room_ObjectHooks;

class CRoom {
public:
    CRoom() = default;
    virtual ~CRoom() = default;
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    int Number() const { return static_cast<int>(r_instance.size()); }
    int Number_Deact() const { return static_cast<int>(r_instance_deact.size()); }
    // The active instance of a number 0..Number()-1, nullptr outside.
    CInstance* Instance(int numb) const;
    CInstance* Instance_Deact(int numb) const;

    // Creates an instance with the next id at (x, y), appends it to the active
    // array and the per-object lists, and returns it. No event is performed.
    CInstance* AddInstance(double x, double y, int objectind);
    // Frees every active instance; the deactivated ones stay.
    void ClearInstances();
    // Frees every marked active instance, keeping the order of the rest.
    void RemoveMarked();
    // Moves instances between the active and deactivated arrays by their flags.
    void UpdateActive();

    // Active instances of exactly that object (count, entry), and of it or any
    // of its descendants; 0 and nullptr outside the lists.
    int Obj_Number(int objind) const;
    CInstance* Obj_Instance(int objind, int numb) const;
    int Obj_Number_Recursive(int objind) const;
    CInstance* Obj_Instance_Recursive(int objind, int numb) const;
    const std::vector<CInstance*>* Obj_List_Recursive(int objind) const;
    void Obj_Update();
    void Obj_Update_Recursive();

    std::vector<std::unique_ptr<CInstance>> r_instance;        // active, in processing order
    std::vector<std::unique_ptr<CInstance>> r_instance_deact;  // deactivated
    std::vector<std::vector<CInstance*>> r_obj_instance;
    std::vector<std::vector<CInstance*>> r_obj_instance_recursive;

private:
    void ResizeObjLists(int atLeast);
    void AddToObjLists(CInstance* inst);
};

// The room being played (set by the main loop; tests set it directly).
extern CRoom* Run_CurrentRoom;
