/*
 * Turns an XML layout file into a tree of controls. CDialogBuilder::Create resolves the layout
 * through the resource manager, opens it and passes a QXmlStreamReader to TreeBuilder. TreeBuilder
 * walks the elements depth-first: it reads an optional Window wrapper and its Font elements, and
 * makes every other element a control. Each element's kind is tried against the built-in kinds,
 * then the caller's callback, then the CControlFactory singleton. Window attributes go into the
 * builder's window_ field through a reference. The reader must be left after each element's end so
 * the nested loops stay in step.
 */
#include "ui/dialog_builder.h"

#include <QFile>
#include <QXmlStreamReader>

#include "common/trace.h"
#include "ui/containers.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"

namespace korvath {

// A function-local static, so every caller shares one registry for the program's lifetime.
CControlFactory& CControlFactory::GetInstance() {
  static CControlFactory factory;
  return factory;
}

// The key is lower-cased, so "MyPanel" and "mypanel" name the same creator. A second registration
// replaces the creator but keeps the name's first place and first spelling in order_.
void CControlFactory::RegistControl(const QString& className, Creator creator) {
  QString key = className.toLower();
  if (!creators_.contains(key)) order_.push_back(className);
  creators_.insert(key, std::move(creator));
}

CControlUI* CControlFactory::CreateControl(const QString& className) const {
  // The lookup lower-cases too, and an unknown name yields null without calling anything.
  auto found = creators_.find(className.toLower());
  return found == creators_.end() ? nullptr : (*found)();
}

bool CControlFactory::IsRegistered(const QString& className) const {
  return creators_.contains(className.toLower());
}

// TreeBuilder::Create checks these before the callback and the factory, so registering one of
// these names elsewhere has no effect on layouts.
CControlUI* CreateBuiltinControl(const QString& className) {
  const QString name = className.toLower();
  if (name == "container" || name == "control") return new CContainerUI;
  if (name == "verticallayout") return new CVerticalLayoutUI;
  if (name == "horizontallayout") return new CHorizontalLayoutUI;
  if (name == "tablayout") return new CTabLayoutUI;
  if (name == "label" || name == "text") return new CLabelUI;
  if (name == "button") return new CButtonUI;
  if (name == "option") return new COptionUI;
  if (name == "checkbox") return new CCheckBoxUI;
  if (name == "slider") return new CSliderUI;
  if (name == "progress") return new CProgressUI;
  if (name == "edit") return new CEditUI;
  if (name == "combo") return new CComboUI;
  if (name == "list") return new CListUI;
  if (name == "listcontainerelement" || name == "listlabelelement") return new CListContainerElementUI;
  if (name == "colorpalette") return new CColorPaletteUI;
  return nullptr;
}

namespace {

// Holds the reader and the destinations for one parse. It lives only for one
// CDialogBuilder::Create call and writes window attributes straight into the builder's
// WindowAttributes.
class TreeBuilder {
 public:
  TreeBuilder(QXmlStreamReader& xml, IDialogBuilderCallback* callback, CPaintManagerUI* manager,
              WindowAttributes& window)
      : xml_(xml), callback_(callback), manager_(manager), window_(window) {}

  // Reads the document; returns its root control (unparented) or null.
  CControlUI* Build(CControlUI* parent) {
    // An empty or unreadable document has no start element and yields null.
    if (!xml_.readNextStartElement()) return nullptr;
    if (xml_.name().compare(QLatin1String("Window"), Qt::CaseInsensitive) == 0) {
      ReadWindow();
      CControlUI* root = nullptr;
      // Inside Window, Font elements are read wherever they stand. The first other element becomes
      // the root, and any later ones are skipped with their children.
      while (xml_.readNextStartElement()) {
        if (xml_.name().compare(QLatin1String("Font"), Qt::CaseInsensitive) == 0) {
          ReadFont();
        } else if (!root) {
          root = Element(parent);
        } else {
          xml_.skipCurrentElement();
        }
      }
      return root;
    }
    return Element(parent);
  }

 private:
  void ReadWindow() {
    auto attrs = xml_.attributes();
    if (attrs.hasAttribute("size")) window_.size = ui::ParseSize(attrs.value("size").toString());
    if (attrs.hasAttribute("mininfo")) window_.minSize = ui::ParseSize(attrs.value("mininfo").toString());
    // The caption height counts rows from 0 through the rect's bottom, so a rect whose bottom() is
    // 31 gives 32.
    if (attrs.hasAttribute("caption")) window_.captionHeight = ui::ParseRect(attrs.value("caption").toString()).bottom() + 1;
  }

  void ReadFont() {
    auto attrs = xml_.attributes();
    if (manager_) {
      // A missing id reads as 0 and a missing size falls back to 14. A size that is present but
      // not a number reads as 0.
      int id = attrs.value("id").toInt();
      QString face = attrs.value("name").toString();
      int size = attrs.hasAttribute("size") ? attrs.value("size").toInt() : 14;
      bool bold = ui::ParseBool(attrs.value("bold").toString());
      bool underline = ui::ParseBool(attrs.value("underline").toString());
      bool italic = ui::ParseBool(attrs.value("italic").toString());
      bool shared = ui::ParseBool(attrs.value("shared").toString());
      // A default font goes to SetDefaultFont, and its id is not used.
      if (ui::ParseBool(attrs.value("default").toString()))
        manager_->SetDefaultFont(face, size, bold, underline, italic, shared);
      else
        manager_->AddFont(id, face, size, bold, underline, italic, shared);
    }
    // Leaves the reader after the Font's end, so any children it has are ignored and Build's loop
    // sees the next sibling.
    xml_.skipCurrentElement();
  }

  // The first non-null answer wins, so the callback sees only kinds the layer lacks, and the
  // factory sees only kinds the callback also declined.
  CControlUI* Create(const QString& kind) {
    if (CControlUI* control = CreateBuiltinControl(kind)) return control;
    if (callback_)
      if (CControlUI* control = callback_->CreateControl(kind)) return control;
    return CControlFactory::GetInstance().CreateControl(kind);
  }

  // Builds the element the reader stands on, with its children, and hangs
  // it under `parent`; leaves the reader after the element's end.
  CControlUI* Element(CControlUI* parent) {
    // Read up front, because the reader moves on once the children are parsed.
    const QString kind = xml_.name().toString();
    const auto attrs = xml_.attributes();

    // Items of a combo are texts, not controls.
    if (auto* combo = dynamic_cast<CComboUI*>(parent)) {
      // The test is on the parent, so every child of a combo becomes an item whatever its element
      // name, and the item's own children are skipped. Missing attributes give empty strings.
      combo->AddItem(attrs.value("text").toString(), attrs.value("textid").toString(),
                    attrs.value("userdata").toString());
      xml_.skipCurrentElement();
      return nullptr;
    }

    CControlUI* control = Create(kind);
    if (!control) {
      Trace("ui", "layout element nobody knows, skipped: " + kind.toStdString());
      xml_.skipCurrentElement();
      return nullptr;
    }
    // A parent that is not a container still gets the control as a child widget, though not
    // through Add. With no parent the control stays unparented.
    if (parent) {
      if (auto* container = dynamic_cast<CContainerUI*>(parent))
        container->Add(control);
      else
        control->GetWidget()->setParent(parent->GetWidget());
    }
    // A control the callback answered may already carry a built sub-layout;
    // the element's attributes still apply to it.
    for (const QXmlStreamAttribute& attr : attrs)
      if (!control->SetAttribute(attr.name().toString(), attr.value().toString()))
        Trace("ui", "unknown attribute " + attr.name().toString().toStdString() + " on " + kind.toStdString());
    while (xml_.readNextStartElement()) Element(control);
    // Each child attached itself to control inside its own Element call, so the children's return
    // values are not needed. The loop ends at this element's end tag.
    return control;
  }

  QXmlStreamReader& xml_;
  IDialogBuilderCallback* callback_;
  CPaintManagerUI* manager_;
  WindowAttributes& window_;
};

}  // namespace

CControlUI* CDialogBuilder::Create(const QString& layout, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager, CControlUI* parent) {
  // Reset first, so a layout with no Window root reports default attributes rather than those of
  // an earlier layout.
  window_ = WindowAttributes{};
  // Resource names go through the index, and other names are taken relative to the skin folder.
  QFile file(CResourceManager::GetInstance().ResolvePath(layout));
  if (!file.open(QIODevice::ReadOnly)) {
    Trace("ui", "layout missing: " + file.fileName().toStdString());
    return nullptr;
  }
  QXmlStreamReader xml(&file);
  TreeBuilder builder(xml, callback, manager, window_);
  CControlUI* root = builder.Build(parent);
  // A parse error anywhere, even after the root was built, discards the whole result: the root's
  // widget is deleted and null is returned.
  if (xml.hasError()) {
    Trace("ui", "layout malformed: " + file.fileName().toStdString() + ": " + xml.errorString().toStdString());
    if (root) delete root->GetWidget();
    return nullptr;
  }
  return root;
}

}  // namespace korvath
