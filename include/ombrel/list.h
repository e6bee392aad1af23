/* Ombrel: doubly linked lists of nodes carrying a data pointer. Plain C.
 *
 * The list functions allocate nothing: callers allocate and free the nodes,
 * except KZ_OB_List_Finalize, which frees them through the memory object. */
#ifndef OMBREL_OMBREL_LIST_H
#define OMBREL_OMBREL_LIST_H

#include "ombrel/module.h"

OB_BEGIN_HEADER

/* Called on each node by KZ_OB_List_Iterate; non-zero stops the walk. */
typedef OB_Error (*OB_List_Iterator)(OB_ListNode node, void* user);
/* Called on each node's data by KZ_OB_List_Finalize. */
typedef void (*OB_List_Destructor)(OB_Memory memory, void* data, void* user);

/* First node from the head whose data is the pointer given, or null. */
OB_EXPORT OB_ListNode KZ_OB_List_Find(OB_List list, void* data);
/* Appends the node at the tail. */
OB_EXPORT void KZ_OB_List_Add(OB_List list, OB_ListNode node);
/* Inserts the node at the head. */
OB_EXPORT void KZ_OB_List_Insert(OB_List list, OB_ListNode node);
/* Unlinks the node; the node itself is neither freed nor changed. */
OB_EXPORT void KZ_OB_List_Remove(OB_List list, OB_ListNode node);
/* Moves the node to the head. */
OB_EXPORT void KZ_OB_List_Up(OB_List list, OB_ListNode node);
/* Calls the iterator on each node from the head until it returns non-zero, and
 * returns that result (0 when every call succeeded). The next node is read
 * before each call, so the iterator may unlink or free the node it is given. */
OB_EXPORT OB_Error KZ_OB_List_Iterate(OB_List list, OB_List_Iterator iterator, void* user);
/* Calls destroy (when given) on each node's data, frees every node through the
 * memory object and leaves the list empty. */
OB_EXPORT void KZ_OB_List_Finalize(OB_List list, OB_List_Destructor destroy, OB_Memory memory,
                                   void* user);

OB_END_HEADER

#endif
