// Image lists of the toolkit back end: square pictures loaded by name from a
// folder (PNG, or a Windows icon file whose image is chosen by the list's
// size), each name getting the next index the first time it is asked for,
// and derived pictures (greyed, lightened, overlaid) stored under keys of
// the caller's. A control that is given a list owns it.
#pragma once

#include <wx/image.h>
#include <wx/imaglist.h>

#include <map>
#include <string>

#include "guilib/widgets.h"

namespace gui::wx {

class wx_image_list_t : public image_list_t, public wxImageList {
 public:
  using names_t = std::map<std::wstring, int>;

  // Pictures of icon_size x icon_size pixels (0 means 16) from the files of
  // `folder` (used as given: a relative folder is relative to the working
  // folder).
  wx_image_list_t(const std::wstring& folder, unsigned icon_size);

  image_list_t* clone() override;
  int add(const std::wstring& name) override;
  int add_overlay(const std::wstring& base, const std::wstring& overlay, const std::wstring& key,
                  bool greyed) override;
  int add_derived(const std::wstring& base, const std::wstring& key, bool greyed) override;
  int find(const std::wstring& name) override;

  int icon_size() const { return size_; }
  // The picture at the index as an image (invalid for an unknown index).
  wxImage image_at(int index) const;

 private:
  // The copy made by clone: the folder as it stands, names and size.
  wx_image_list_t(std::wstring folder, names_t names, int size);

  // The file as a size x size image; invalid when it cannot be read.
  wxImage load_picture(const std::wstring& path) const;
  // The image of the name, added first when it is not in the list yet.
  wxImage image_of(const std::wstring& name);
  // Appends the picture under the name; its index, or -1.
  int store(const std::wstring& name, const wxImage& image);

  std::wstring folder_;
  names_t names_;
  int size_;
};

}  // namespace gui::wx
