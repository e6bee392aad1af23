// Doubly linked lists: linking, moving, walking and finalising with callbacks.
#include <vector>

#include <gtest/gtest.h>

#include "engine/memory.h"
#include "ombrel/errors.h"
#include "ombrel/list.h"
#include "support/test_memory.h"

namespace {

// The data pointers from head to tail, checking every back link on the way.
std::vector<void*> Walk(const OB_ListRec& list) {
  std::vector<void*> items;
  // Starting from null also checks that the head has no predecessor.
  OB_ListNode prev = nullptr;
  for (OB_ListNode n = list.head; n; n = n->next) {
    EXPECT_EQ(n->prev, prev);
    items.push_back(n->data);
    prev = n;
  }
  // The tail must be the last node reached, or null when the list is empty.
  EXPECT_EQ(list.tail, prev);
  return items;
}

// The list links to nodes inside this same struct, so a copy would still point into the original.
// Each value equals its index, which lets tests name nodes by number.
struct Fixture {
  int values[4] = {0, 1, 2, 3};
  OB_ListNodeRec nodes[4] = {};
  OB_ListRec list = {nullptr, nullptr};
  Fixture() {
    for (int i = 0; i < 4; i++) {
      nodes[i].data = &values[i];
      KZ_OB_List_Add(&list, &nodes[i]);
    }
  }
  // Turns indices into data addresses, because Walk reports pointers and lists are compared by
  // identity, not by value.
  std::vector<void*> Expect(std::initializer_list<int> order) {
    std::vector<void*> items;
    for (int i : order) items.push_back(&values[i]);
    return items;
  }
};

TEST(List, AddInsertFind) {
  Fixture f;
  EXPECT_EQ(Walk(f.list), f.Expect({0, 1, 2, 3}));
  OB_ListNodeRec front = {};
  int extra = 9;
  front.data = &extra;
  KZ_OB_List_Insert(&f.list, &front);
  EXPECT_EQ(f.list.head, &front);
  EXPECT_EQ(Walk(f.list).size(), 5u);
  EXPECT_EQ(KZ_OB_List_Find(&f.list, &f.values[2]), &f.nodes[2]);
  EXPECT_EQ(KZ_OB_List_Find(&f.list, &extra), &front);
  // No node here carries null data, so searching for null finds nothing.
  EXPECT_EQ(KZ_OB_List_Find(&f.list, nullptr), nullptr);

  // The first match from the head wins.
  OB_ListNodeRec twin = {};
  twin.data = &f.values[1];
  // The twin shares its data pointer with nodes[1] but stands at the head, so the search meets it
  // first.
  KZ_OB_List_Insert(&f.list, &twin);
  EXPECT_EQ(KZ_OB_List_Find(&f.list, &f.values[1]), &twin);

  OB_ListRec empty = {nullptr, nullptr};
  EXPECT_EQ(KZ_OB_List_Find(&empty, &extra), nullptr);
  OB_ListNodeRec only = {};
  KZ_OB_List_Insert(&empty, &only);
  // The first node of an empty list has to become both head and tail.
  EXPECT_EQ(empty.head, &only);
  EXPECT_EQ(empty.tail, &only);
}

TEST(List, Remove) {
  Fixture f;
  KZ_OB_List_Remove(&f.list, &f.nodes[1]);  // middle
  EXPECT_EQ(Walk(f.list), f.Expect({0, 2, 3}));
  // The removed node keeps its own links.
  EXPECT_EQ(f.nodes[1].prev, &f.nodes[0]);
  // Its former neighbours are linked to each other, but the removed node still points at both, so
  // its links must not be taken as a sign of membership.
  EXPECT_EQ(f.nodes[1].next, &f.nodes[2]);
  KZ_OB_List_Remove(&f.list, &f.nodes[0]);  // head
  EXPECT_EQ(Walk(f.list), f.Expect({2, 3}));
  KZ_OB_List_Remove(&f.list, &f.nodes[3]);  // tail
  EXPECT_EQ(Walk(f.list), f.Expect({2}));
  KZ_OB_List_Remove(&f.list, &f.nodes[2]);  // the only node
  EXPECT_EQ(f.list.head, nullptr);
  EXPECT_EQ(f.list.tail, nullptr);
}

TEST(List, Up) {
  Fixture f;
  KZ_OB_List_Up(&f.list, &f.nodes[3]);  // the tail: its predecessor becomes the tail
  EXPECT_EQ(Walk(f.list), f.Expect({3, 0, 1, 2}));
  EXPECT_EQ(f.list.tail, &f.nodes[2]);
  KZ_OB_List_Up(&f.list, &f.nodes[1]);  // from the middle
  // From 3, 0, 1, 2 the node 1 goes to the front and the others keep their relative order.
  EXPECT_EQ(Walk(f.list), f.Expect({1, 3, 0, 2}));
  KZ_OB_List_Up(&f.list, &f.nodes[1]);  // already at the head
  EXPECT_EQ(Walk(f.list), f.Expect({1, 3, 0, 2}));
}

struct Visit {
  std::vector<void*> seen;
  // The default of -1 matches no node, as the test values start at 0.
  int stop_at = -1;  // value whose node returns an error
  OB_ListRec* list = nullptr;
  obtest::TestMemory* mem = nullptr;  // when set, each node is unlinked and freed
};

// Records the node before testing for the stop value, so the node that ends the walk appears in
// seen. It returns before the unlinking step, so that node also stays in the list.
OB_Error Visitor(OB_ListNode node, void* user) {
  auto* v = static_cast<Visit*>(user);
  v->seen.push_back(node->data);
  if (*static_cast<int*>(node->data) == v->stop_at) return OB_Err_Invalid_Argument;
  if (v->mem) {
    // Unlinking comes first because it reads the node's links, which are gone once the node is
    // freed.
    KZ_OB_List_Remove(v->list, node);
    OB_Memory_Free(v->mem->memory(), node);
  }
  return OB_Err_Ok;
}

TEST(List, IterateStopsAtFirstError) {
  Fixture f;
  Visit all;
  EXPECT_EQ(KZ_OB_List_Iterate(&f.list, Visitor, &all), OB_Err_Ok);
  EXPECT_EQ(all.seen, f.Expect({0, 1, 2, 3}));
  Visit partial;
  partial.stop_at = 1;
  EXPECT_EQ(KZ_OB_List_Iterate(&f.list, Visitor, &partial), OB_Err_Invalid_Argument);
  // Node 1 returns the error and is still recorded; nodes 2 and 3 are not visited.
  EXPECT_EQ(partial.seen, f.Expect({0, 1}));
  OB_ListRec empty = {nullptr, nullptr};
  EXPECT_EQ(KZ_OB_List_Iterate(&empty, Visitor, &all), OB_Err_Ok);
}

// Nodes allocated through the test memory, each carrying a counter.
OB_ListRec MakeHeapList(obtest::TestMemory& mem, int* values, int count) {
  // Can be returned by value because nodes link to each other and not to the list record. The
  // caller's array must hold count values and outlive the list.
  OB_ListRec list = {nullptr, nullptr};
  for (int i = 0; i < count; i++) {
    OB_Error error = 0;
    auto* node = ob::New<OB_ListNodeRec>(mem.memory(), &error);
    EXPECT_EQ(error, 0);
    values[i] = i;
    node->data = &values[i];
    KZ_OB_List_Add(&list, node);
  }
  return list;
}

TEST(List, IteratorMayFreeItsNode) {
  obtest::TestMemory mem;
  int values[3];
  OB_ListRec list = MakeHeapList(mem, values, 3);
  Visit v;
  // Must be the same list record that is iterated, since Visitor updates its head and tail.
  v.list = &list;
  v.mem = &mem;
  // Works only if the walk fetches the next node before calling Visitor, which frees the current
  // one.
  EXPECT_EQ(KZ_OB_List_Iterate(&list, Visitor, &v), OB_Err_Ok);
  EXPECT_EQ(v.seen.size(), 3u);
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(list.tail, nullptr);
  EXPECT_EQ(mem.live, 0);
}

struct Destroyed {
  std::vector<void*> data;
  OB_Memory memory = nullptr;
};

// Only records what it is given. The data points into the test's own array, so it must not be
// freed here.
void Destroy(OB_Memory memory, void* data, void* user) {
  auto* d = static_cast<Destroyed*>(user);
  d->data.push_back(data);
  d->memory = memory;
}

TEST(List, FinalizeFreesNodesAndCallsDestroy) {
  obtest::TestMemory mem;
  int values[3];
  OB_ListRec list = MakeHeapList(mem, values, 3);
  EXPECT_EQ(mem.live, 3);
  Destroyed d;
  KZ_OB_List_Finalize(&list, Destroy, mem.memory(), &d);
  // The callback sees the data from head to tail, once per node.
  EXPECT_EQ(d.data, (std::vector<void*>{&values[0], &values[1], &values[2]}));
  EXPECT_EQ(d.memory, mem.memory());
  // The emptied list record is reset, so it holds no pointers to freed nodes.
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(list.tail, nullptr);
  EXPECT_EQ(mem.live, 0);

  // Without a destroy callback only the nodes go.
  list = MakeHeapList(mem, values, 2);
  KZ_OB_List_Finalize(&list, nullptr, mem.memory(), nullptr);
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(mem.live, 0);
}

}  // namespace
