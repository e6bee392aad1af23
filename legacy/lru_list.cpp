// Bounded LRU lists of the legacy cache interface. Elements are kept newest
// first; a hit does not move its element, so a full list recycles the element
// created first. Nodes come from a preallocated array or from the memory object.
#include <string.h>

#include "engine/build_config.h"
#include "engine/memory.h"
#include "ombrel/errors.h"
#include "ombrel/legacy_cache.h"
#include "ombrel/list.h"

#if OMBREL_LEVEL_LEGACY

static_assert(sizeof(OB_LruNodeRec) == 4 * sizeof(void*), "list links, data and key");

namespace {

OB_ListNode Links(OB_LruNode node) { return &node->root; }
OB_LruNode AsLru(OB_ListNode node) { return reinterpret_cast<OB_LruNode>(node); }

// A node that leaves the free list is cleared first: links, data and key of its
// previous use must not reach the class.
OB_LruNode TakeFree(OB_Lru lru) {
  OB_ListNode node = lru->free_nodes.head;
  if (!node) return nullptr;
  KZ_OB_List_Remove(&lru->free_nodes, node);
  *AsLru(node) = OB_LruNodeRec{};
  return AsLru(node);
}

// Gives an unlinked node back: to the free list when preallocated, else freed.
void Release(OB_Lru lru, OB_LruNode node) {
  if (lru->nodes) {
    *node = OB_LruNodeRec{};
    KZ_OB_List_Add(&lru->free_nodes, Links(node));
  } else {
    OB_Memory_Free(lru->memory, node);
  }
}

OB_Error Init(OB_Lru lru, OB_LruNode node) {
  return lru->clazz->init_element ? lru->clazz->init_element(lru, node) : OB_Err_Ok;
}

bool Matches(const OB_Lru lru, OB_LruNode node, OB_LruKey key) {
  if (lru->clazz->compare_element) return lru->clazz->compare_element(node, key) != 0;
  return node->key == key;
}

}  // namespace

OB_Error OB_Lru_New(const OB_Lru_Class* clazz, OB_UInt32 max_elements, void* user_data,
                    OB_Memory memory, OB_Bool pre_alloc, OB_Lru* alru) {
  if (!alru) return OB_Err_Invalid_Argument;
  *alru = nullptr;
  // A list that can hold nothing has no element to recycle when full.
  if (!clazz || !memory || max_elements == 0) return OB_Err_Invalid_Argument;

  OB_UInt32 record_size = clazz->lru_size;
  if (record_size < sizeof(OB_LruRec)) record_size = sizeof(OB_LruRec);
  if (record_size > static_cast<OB_UInt32>(INT32_MAX)) return OB_Err_Array_Too_Large;
  OB_Error error = OB_Err_Ok;
  OB_Lru lru = static_cast<OB_Lru>(
      OB_Memory_AllocZeroed(memory, static_cast<OB_Int32>(record_size), &error));
  if (error) return error;

  if (pre_alloc) {
    // The array's byte size is checked before it is counted (16 bytes a node).
    if (max_elements > static_cast<OB_UInt32>(INT32_MAX)) error = OB_Err_Array_Too_Large;
    if (!error)
      lru->nodes = ob::NewArray<OB_LruNodeRec>(memory, static_cast<OB_Int32>(max_elements), &error);
    if (error) {
      OB_Memory_Free(memory, lru);
      return error;
    }
    for (OB_UInt32 i = 0; i < max_elements; i++)
      KZ_OB_List_Add(&lru->free_nodes, Links(&lru->nodes[i]));
  }
  lru->clazz = clazz;
  lru->max_elements = max_elements;
  lru->memory = memory;
  lru->user_data = user_data;
  *alru = lru;
  return OB_Err_Ok;
}

void OB_Lru_Reset(OB_Lru lru) {
  if (!lru) return;
  OB_ListNode node = lru->elements.head;
  while (node) {
    OB_ListNode next = node->next;
    if (lru->clazz->done_element) lru->clazz->done_element(lru, AsLru(node));
    if (!lru->nodes) OB_Memory_Free(lru->memory, node);
    node = next;
  }
  lru->elements = OB_ListRec{};
  lru->num_elements = 0;
  if (lru->nodes) {
    lru->free_nodes = OB_ListRec{};
    memset(static_cast<void*>(lru->nodes), 0, sizeof(OB_LruNodeRec) * lru->max_elements);
    for (OB_UInt32 i = 0; i < lru->max_elements; i++)
      KZ_OB_List_Add(&lru->free_nodes, Links(&lru->nodes[i]));
  }
}

void OB_Lru_Done(OB_Lru lru) {
  if (!lru) return;
  OB_Lru_Reset(lru);
  OB_Memory memory = lru->memory;
  OB_Memory_Free(memory, lru->nodes);
  OB_Memory_Free(memory, lru);
}

OB_Error OB_Lru_Lookup_Node(OB_Lru lru, OB_LruKey key, OB_LruNode* anode) {
  if (!lru || !anode) return OB_Err_Invalid_Argument;
  *anode = nullptr;

  for (OB_ListNode node = lru->elements.head; node; node = node->next) {
    if (Matches(lru, AsLru(node), key)) {
      *anode = AsLru(node);
      return OB_Err_Ok;
    }
  }

  const OB_Lru_Class* clazz = lru->clazz;
  OB_Error error = OB_Err_Ok;
  if (lru->num_elements < lru->max_elements) {
    OB_LruNode node = nullptr;
    if (lru->nodes) {
      node = TakeFree(lru);
      if (!node) return OB_Err_Invalid_Argument;  // count and free list disagree
    } else {
      node = ob::New<OB_LruNodeRec>(lru->memory, &error);
      if (error) return error;
    }
    node->key = key;
    error = Init(lru, node);
    if (error) {
      Release(lru, node);
      return error;
    }
    KZ_OB_List_Insert(&lru->elements, Links(node));
    lru->num_elements++;
    *anode = node;
    return OB_Err_Ok;
  }

  // Full: the oldest element makes room for the key.
  OB_LruNode node = AsLru(lru->elements.tail);
  if (!node) return OB_Err_Invalid_Argument;
  if (clazz->flush_element) {
    error = clazz->flush_element(lru, node, key);
  } else {
    if (clazz->done_element) clazz->done_element(lru, node);
    node->key = key;
    node->root.data = nullptr;
    error = Init(lru, node);
  }
  if (error) {
    KZ_OB_List_Remove(&lru->elements, Links(node));
    lru->num_elements--;
    Release(lru, node);
    return error;
  }
  KZ_OB_List_Up(&lru->elements, Links(node));
  *anode = node;
  return OB_Err_Ok;
}

OB_Error OB_Lru_Lookup(OB_Lru lru, OB_LruKey key, void** aobject) {
  if (!aobject) return OB_Err_Invalid_Argument;
  *aobject = nullptr;
  OB_LruNode node = nullptr;
  const OB_Error error = OB_Lru_Lookup_Node(lru, key, &node);
  if (!error) *aobject = node->root.data;
  return error;
}

void OB_Lru_Remove_Node(OB_Lru lru, OB_LruNode node) {
  if (!lru || !node || lru->num_elements == 0) return;
  KZ_OB_List_Remove(&lru->elements, Links(node));
  if (lru->clazz->done_element) lru->clazz->done_element(lru, node);
  Release(lru, node);
  lru->num_elements--;
}

void OB_Lru_Remove_Selection(OB_Lru lru, OB_Lru_SelectorFunc selector, void* data) {
  if (!lru || !selector || lru->num_elements == 0) return;
  OB_ListNode node = lru->elements.head;
  while (node) {
    OB_ListNode next = node->next;
    if (selector(lru, AsLru(node), data)) OB_Lru_Remove_Node(lru, AsLru(node));
    node = next;
  }
}

#endif
