/*
 * Holds the grid controller's fixed user-visible strings as compile-time constants, which need no
 * initialisation at run time and, being inline, have one definition however many sources include
 * them.
 */
#pragma once

namespace zantoro::captions {

// The controller's texts in their default (English) form; every one passes
// through the controller's Localize before it is shown.
inline constexpr const char* msg_search = "Search...";
inline constexpr const char* msg_first = "First";
inline constexpr const char* msg_prior = "Prior";
inline constexpr const char* msg_next = "Next";
inline constexpr const char* msg_last = "Last";
inline constexpr const char* msg_add = "Add";
inline constexpr const char* msg_delete = "Delete";
inline constexpr const char* msg_edit = "Edit";
inline constexpr const char* msg_save = "Save";
inline constexpr const char* msg_cancel = "Cancel";
inline constexpr const char* msg_refresh = "Refresh";
// Has the same text as msg_cancel, so a lookup by text cannot tell the two apart.
inline constexpr const char* msg_btncancel = "Cancel";
inline constexpr const char* msg_btnok = "OK";
// PaintNoDataHint measures the localized text before centring it.
inline constexpr const char* msg_nodata = "No Data Found!";
inline constexpr const char* msg_columnchooser = "Column Chooser...";
inline constexpr const char* msg_clearselection = "Clear Selection";
inline constexpr const char* msg_selectall = "Select All";
inline constexpr const char* msg_sortingasc = "Sort by ascending order";
inline constexpr const char* msg_sortingdesc = "Sort by descending order";

} // namespace zantoro::captions
