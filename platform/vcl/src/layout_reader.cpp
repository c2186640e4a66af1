// TForm::LoadLayout: builds a form's components from its layout resource. Every component is made
// with the form as its owner before anything else happens to it, so when reading fails the error
// leaves the form's constructor and the form's destructor frees whatever was made.
#include <map>

#include "layout_parser.h"
#include "registry.h"
#include "rtl/exceptions.h"
#include "text_util.h"
#include "vcl/forms.h"
#include "vcl/layout_value.h"

namespace vcl {
namespace {

rtl::AnsiString Text(const std::string& text) { return rtl::AnsiString(std::string_view(text)); }

// Serves one LoadLayout call in two roles. As TPublished it collects the fields and methods the
// form declares; as TLayoutContext it answers lookups while properties are read. The declarations
// must be complete before ReadRoot starts, since a component without a declared field is an error.
class LayoutReader final : public TLayoutContext, public TPublished {
 public:
  LayoutReader(TForm& form, std::string resource) : form_(form), resource_(std::move(resource)) {}

  TNotifyEvent Method(const std::string& name) override {
    auto it = methods_.find(detail::LowerAscii(name));
    if (it == methods_.end()) throw rtl::EReadError(Text("Method '" + name + "' not found"));
    return it->second;
  }

  // The form answers to its own name before its components are searched, so a component cannot
  // reuse that name. While reading is under way, this finds only components already created, not
  // those further down the layout.
  TComponent* Component(const std::string& name) override {
    if (detail::SameText(name, form_.Name().view())) return &form_;
    return form_.FindComponent(name);
  }

  // The name is set first so that Component can recognise the form while its properties and
  // children are read.
  void ReadRoot(const detail::LayoutObject& root) {
    form_.SetName(Text(root.name));
    ReadProperties(form_, root);
    for (const detail::LayoutObject& child : root.children) ReadComponent(child, &form_);
  }

 protected:
  void AddField(const std::string& name, std::function<bool(TComponent*)> bind) override {
    // Keys are stored in lower case and looked up the same way, so ASCII case does not matter. A
    // second declaration of a name replaces the first.
    fields_[detail::LowerAscii(name)] = std::move(bind);
  }
  void AddMethod(const std::string& name, TNotifyEvent handler) override {
    methods_[detail::LowerAscii(name)] = std::move(handler);
  }

 private:
  [[noreturn]] void Fail(const detail::LayoutObject& object, int line, const std::string& what) const {
    throw rtl::EReadError(Text("Error reading " + resource_ + " (line " + std::to_string(line) +
                               "): " + object.name + ": " + what));
  }

  // Class, name and field are checked before anything is created. After creation the order
  // matters: loading state, name, field, parent, properties, children. The owner is the form at
  // every depth, while the parent is the enclosing object.
  void ReadComponent(const detail::LayoutObject& object, TComponent* parent) {
    const TComponentFactory* factory = FindComponentClass(object.class_name);
    if (factory == nullptr) Fail(object, object.line, "Class " + object.class_name + " not found");
    if (Component(object.name) != nullptr)
      Fail(object, object.line, "A component named " + object.name + " already exists");
    auto field = fields_.find(detail::LowerAscii(object.name));
    if (field == fields_.end()) Fail(object, object.line, "the form has no field " + object.name);

    TComponent* component = (*factory)(&form_);  // owned by the form from here on
    // Set before any property, so that setters which depend on other properties can hold their
    // value back until Loaded.
    component->SetLoading(true);
    component->SetName(Text(object.name));
    // The binder returns false when the component does not fit the field's type.
    if (!field->second(component))
      Fail(object, object.line, "the field " + object.name + " is not of class " + object.class_name);
    // Components that are not controls skip this and need no parent. A control must sit in a
    // windowed one, and gets its parent before its properties and children are read.
    if (auto* control = dynamic_cast<TControl*>(component)) {
      auto* windowed_parent = dynamic_cast<TWinControl*>(parent);
      if (windowed_parent == nullptr)
        Fail(object, object.line, "the control has no windowed control to hold it");
      control->SetParent(windowed_parent);
    }
    ReadProperties(*component, object);
    for (const detail::LayoutObject& child : object.children) ReadComponent(child, component);
  }

  void ReadProperties(TComponent& component, const detail::LayoutObject& object) {
    for (const detail::LayoutProperty& property : object.properties) {
      try {
        if (!component.SetLayoutProperty(property.name, property.value, *this))
          throw rtl::EReadError(
              Text("Property " + object.class_name + "." + property.name + " does not exist"));
      } catch (const rtl::EReadError& error) {
        Fail(object, property.line, property.name + ": " + error.Message().str());
      }
    }
  }

  TForm& form_;
  std::string resource_;
  std::map<std::string, std::function<bool(TComponent*)>> fields_;
  std::map<std::string, TNotifyEvent> methods_;
};

// Clears the loading state of the form and its components on every way out of LoadLayout.
class LoadingScope {
 public:
  explicit LoadingScope(TForm& form) : form_(form) { form_.SetLoading(true); }
  ~LoadingScope() {
    for (int i = 0; i < form_.ComponentCount(); ++i) form_.Components(i)->SetLoading(false);
    form_.SetLoading(false);
  }
  LoadingScope(const LoadingScope&) = delete;
  LoadingScope& operator=(const LoadingScope&) = delete;

 private:
  TForm& form_;
};

}  // namespace

void TForm::LoadLayout(const std::string& resource_name) {
  std::string_view text;
  if (!detail::FindLayoutResource(resource_name, text))
    throw rtl::EResNotFound(Text("Resource " + resource_name + " not found"));
  // Parsed in full before the form is touched, so a syntax error leaves it as it was.
  detail::LayoutObject root = detail::ParseLayout(text, resource_name);

  LayoutReader reader(*this, resource_name);
  DeclarePublished(reader);
  LoadingScope loading(*this);
  // Components the form already owned lie below this index and do not get Loaded called by this
  // load.
  int first_new = ComponentCount();
  reader.ReadRoot(root);
  // Loaded runs only after the whole tree has been read, so every component of the layout exists
  // by then. The form comes last, and the loading scope ends after that.
  for (int i = first_new; i < ComponentCount(); ++i) Components(i)->Loaded();
  Loaded();
}

}  // namespace vcl
