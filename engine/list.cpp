// Doubly linked lists of caller-allocated nodes.
#include "ombrel/list.h"

#include "engine/memory.h"

// Compares data by address, not by content, and returns the first match from the head.
OB_ListNode KZ_OB_List_Find(OB_List list, void* data) {
  if (!list) return nullptr;
  for (OB_ListNode node = list->head; node; node = node->next)
    if (node->data == data) return node;
  return nullptr;
}

// Overwrites both links, so the node must not be in a list at the time.
void KZ_OB_List_Add(OB_List list, OB_ListNode node) {
  if (!list || !node) return;
  OB_ListNode before = list->tail;
  node->next = nullptr;
  node->prev = before;
  if (before)
    before->next = node;
  else
    list->head = node;
  list->tail = node;
}

void KZ_OB_List_Insert(OB_List list, OB_ListNode node) {
  if (!list || !node) return;
  OB_ListNode after = list->head;
  node->next = after;
  node->prev = nullptr;
  if (after)
    after->prev = node;
  else
    list->tail = node;
  list->head = node;
}

// The node must belong to this list: a lone node from elsewhere has two null links and would empty
// it. The node is not freed and keeps its old links.
void KZ_OB_List_Remove(OB_List list, OB_ListNode node) {
  if (!list || !node) return;
  OB_ListNode before = node->prev;
  OB_ListNode after = node->next;
  if (before)
    before->next = after;
  else
    list->head = after;
  if (after)
    after->prev = before;
  else
    list->tail = before;
}

// Moves the node to the head: c in [a, b, c] gives [c, a, b].
void KZ_OB_List_Up(OB_List list, OB_ListNode node) {
  if (!list || !node) return;
  OB_ListNode before = node->prev;
  if (!before) return;  // already at the head
  OB_ListNode after = node->next;
  before->next = after;
  if (after)
    after->prev = before;
  else
    list->tail = before;
  node->prev = nullptr;
  node->next = list->head;
  list->head->prev = node;
  list->head = node;
}

// Stops at the first nonzero result and returns it.
OB_Error KZ_OB_List_Iterate(OB_List list, OB_List_Iterator iterator, void* user) {
  if (!list || !iterator) return OB_Err_Ok;
  OB_Error error = OB_Err_Ok;
  OB_ListNode node = list->head;
  while (node) {
    OB_ListNode next = node->next;  // the iterator may unlink or free node
    error = iterator(node, user);
    if (error) break;
    node = next;
  }
  return error;
}

// Nodes are freed through memory, so they must have been allocated from it. Their data is released
// only by destroy, and the list record stays usable as an empty list.
void KZ_OB_List_Finalize(OB_List list, OB_List_Destructor destroy, OB_Memory memory, void* user) {
  if (!list) return;
  OB_ListNode node = list->head;
  while (node) {
    OB_ListNode next = node->next;
    if (destroy) destroy(memory, node->data, user);
    OB_Memory_Free(memory, node);
    node = next;
  }
  list->head = nullptr;
  list->tail = nullptr;
}
