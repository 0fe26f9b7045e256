#pragma once
// The annotations of a document in drawing order (later ones over earlier ones), with one shared
// iteration cursor, the selection and a modified flag. Operations that remove or reorder
// annotations restart the cursor.
#include "views/Annotation.h"

#include <memory>
#include <string>
#include <vector>

class TAnnotationList {
public:
    TAnnotationList() = default;
    TAnnotationList(const TAnnotationList&) = delete;
    TAnnotationList& operator=(const TAnnotationList&) = delete;

    bool Modified = false;

    void Clear();
    int Count() const { return static_cast<int>(items_.size()); }
    bool IsEmpty() const { return items_.empty(); }
    TAnnotation* Last() const { return items_.empty() ? nullptr : items_.back().get(); }
    TAnnotation* Item(int index) const { return items_[static_cast<size_t>(index)].get(); }

    // Cursor before the first; Next answers false past the end.
    void First() { cursor_ = -1; }
    bool Next();
    TAnnotation* Current() const;

    // The list takes ownership.
    void Add(std::unique_ptr<TAnnotation> annotation);
    void DeleteSelected();
    // Removes those that do not touch an image of w x h.
    void DeleteOutside(int w, int h);
    void DeleteLast();
    void CopyTo(TAnnotationList& target) const;
    // Annotations at exactly the same coordinates as one of target's replace it, others are added.
    void MergeInto(TAnnotationList& target) const;
    // One annotation per line whatever happens; false from the first malformed line on, the lines
    // after it giving default annotations. Modified becomes false.
    bool LoadFromStrings(const std::vector<std::string>& lines);
    void SaveToStrings(std::vector<std::string>& lines) const;
    // Moves a by (+6, -6) each time another annotation lies nearly where a lies.
    void AvoidOverlap(TAnnotation& annotation);

    TAnnotation* Selected() const;
    // Selects only a (none: nothing selected) and remembers it.
    void Select(TAnnotation* annotation);
    void Unselect() { Select(nullptr); }
    // The click of the annotation tool: the nearest centre under (x, y) wins, the selected one when
    // grabbed at a corner counting as 3 pixels away.
    void SelectAt(int x, int y);
    // The last selected one, or -1.
    int SelectedIndex() const;
    int IndexOf(const TAnnotation* annotation) const;
    void SelectPrevious();
    void SelectNext();
    void SelectLast();
    // The remembered annotation again, else the last one.
    void Reselect();
    TAnnotation* Remembered() const { return remembered_; }

    void BringToFront(TAnnotation* annotation);
    void SendToBack(TAnnotation* annotation);
    void FlipHorizontal(int w);
    void FlipVertical(int h);
    void Offset(int dx, int dy);
    void Crop(int w, int h, int dx, int dy);
    void Scale(double sx, double sy);

private:
    // Removes the annotations the predicate picks; true when any went.
    template <class Predicate> bool RemoveIf(Predicate pick);
    void SelectOnly(const TAnnotation* annotation);

    std::vector<std::unique_ptr<TAnnotation>> items_;
    int cursor_ = -1;
    TAnnotation* remembered_ = nullptr;
};
