// The small interface through which a carrier reaches an allied ship it
// holds captive (TFriend, made by class name): hang the ally's body on one
// of the carrier's joints so that it rides along.
#pragma once

class TOBJ;
class TJoint;

class TAllyLink {
 public:
  virtual ~TAllyLink() = default;
  // The body becomes a child of List and moves and turns with it. ListOwner
  // is the object whose part List is: the ally lets go of List only while
  // that object is still there.
  virtual void AttachToList(TJoint* List, TOBJ* ListOwner) = 0;
};
