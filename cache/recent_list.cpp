// The most-recently-used lists of the cache manager (faces, sizes) and of the
// glyph caches (groups): a ring of nodes with the most recent at its head.
#include <string.h>

#include "cache/cache_internal.h"
#include "engine/memory.h"

#if OMBREL_LEVEL_OLDER

void OBC_RecentList_Init(OBC_RecentList* list, const OBC_RecentList_Class* clazz, OB_UInt32 maximum,
                         void* data, OB_Memory memory) {
  list->count = 0;
  list->maximum = maximum;
  list->head = nullptr;
  list->data = data;
  list->clazz = *clazz;
  list->memory = memory;
}

void OBC_RecentList_Prepend(OBC_RecentList* list, OBC_RecentNode* node) {
  OBC_RecentNode* head = list->head;
  if (head) {
    node->next = head;
    node->prev = head->prev;
    head->prev->next = node;
    head->prev = node;
  } else {
    node->next = node;
    node->prev = node;
  }
  list->head = node;
}

void OBC_RecentList_MoveToFront(OBC_RecentList* list, OBC_RecentNode* node) {
  OBC_RecentNode* head = list->head;
  if (node == head) return;
  if (node == head->prev) {
    // The least recent node: turning the ring by one makes it the head.
    list->head = node;
    return;
  }
  node->prev->next = node->next;
  node->next->prev = node->prev;
  node->next = head;
  node->prev = head->prev;
  head->prev->next = node;
  head->prev = node;
  list->head = node;
}

void OBC_RecentList_Unlink(OBC_RecentList* list, OBC_RecentNode* node) {
  if (node->next == node) {
    list->head = nullptr;
  } else {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    if (list->head == node) list->head = node->next;
  }
  node->next = node->prev = nullptr;
}

void OBC_RecentList_Remove(OBC_RecentList* list, OBC_RecentNode* node) {
  OBC_RecentList_Unlink(list, node);
  list->count--;
  if (list->clazz.node_done) list->clazz.node_done(node, list->data);
  OB_Memory_Free(list->memory, node);
}

void OBC_RecentList_RemoveSelection(OBC_RecentList* list, OBC_RecentList_Selector selector,
                                    const void* key) {
  // Removing a node runs its done entry, which never touches this list: the
  // next node, read first, stays valid.
  OBC_RecentNode* node = list->head;
  for (OB_UInt32 left = list->count; left > 0 && node; left--) {
    OBC_RecentNode* next = node->next;
    if (!selector || selector(node, key)) OBC_RecentList_Remove(list, node);
    node = next;
  }
}

void OBC_RecentList_Reset(OBC_RecentList* list) {
  while (list->head) OBC_RecentList_Remove(list, list->head);
}

void OBC_RecentList_Done(OBC_RecentList* list) { OBC_RecentList_Reset(list); }

OB_Error OBC_RecentList_Lookup(OBC_RecentList* list, const void* key, OBC_RecentNode** anode) {
  OBC_RecentNode* head = list->head;
  if (head) {
    OBC_RecentNode* node = head;
    do {
      if (list->clazz.node_compare(node, key)) {
        OBC_RecentList_MoveToFront(list, node);
        *anode = node;
        return OB_Err_Ok;
      }
      node = node->next;
    } while (node != head);
  }
  return OBC_RecentList_Create(list, key, anode);
}

OB_Error OBC_RecentList_Create(OBC_RecentList* list, const void* key, OBC_RecentNode** anode) {
  *anode = nullptr;
  OB_Error error = OB_Err_Ok;
  OBC_RecentNode* node = nullptr;
  if (list->maximum && list->count >= list->maximum && list->head) {
    OBC_RecentNode* last = list->head->prev;
    // The node leaves the list while it is reset or replaced: a reset may open
    // and close faces, whose done entries remove size nodes from this list.
    OBC_RecentList_Unlink(list, last);
    list->count--;
    if (list->clazz.node_reset) {
      error = list->clazz.node_reset(last, key, list->data);
      if (!error) {
        OBC_RecentList_Prepend(list, last);
        list->count++;
        *anode = last;
        return OB_Err_Ok;
      }
    }
    if (list->clazz.node_done) list->clazz.node_done(last, list->data);
    // Cleared before reuse, so that a failing init finds nothing of the old
    // node to release a second time.
    memset(static_cast<void*>(last), 0, static_cast<size_t>(list->clazz.node_size));
    node = last;
  } else {
    node = static_cast<OBC_RecentNode*>(
        OB_Memory_AllocZeroed(list->memory, list->clazz.node_size, &error));
    if (error) return error;
  }
  error = list->clazz.node_init(node, key, list->data);
  if (error) {
    if (list->clazz.node_done) list->clazz.node_done(node, list->data);
    OB_Memory_Free(list->memory, node);
    return error;
  }
  OBC_RecentList_Prepend(list, node);
  list->count++;
  *anode = node;
  return OB_Err_Ok;
}

#endif
