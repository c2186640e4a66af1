// The X11 back-end's message box: a small dialog with the text and an OK button, transient for its
// owner, with a loop of its own that ends when the user closes it (Enter, Escape, Space, a click on
// OK, or the window manager's close button). Events of the other windows that arrive meanwhile are
// turned into posted messages as usual and are handled once the box has closed.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>

#include "backend_x11.h"
#include "win/module.h"

namespace win::x11 {

// The layout of the box, in pixels.
constexpr int kMargin = 16;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 16;
constexpr int kBottomMargin = 12;
// Serves both as the font's pixel height and as the em box height when the button's label is
// centred.
constexpr int kTextPixels = 13;

// The constructor measures, creates and maps the box, Run handles events until `closed_` is set,
// and the destructor removes the X window. It is a friend of the back-end because it takes the
// back-end's lock and reads its window records.
class MessageBoxWindow {
 public:
  MessageBoxWindow(X11Backend& backend, HWND owner, const std::string& text, const std::string& caption)
      : backend_(backend), font_{"", kTextPixels, kWindowText, ""} {
    // Empty lines are kept: "a\n" gives two lines and an empty text gives one, so the height
    // always has room for at least one line.
    for (size_t start = 0;;) {
      size_t end = text.find('\n', start);
      lines_.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    Display* display = backend.display();
    XftFont* xft = backend.OpenFont(font_, text);
    line_height_ = xft != nullptr ? xft->ascent + xft->descent : kTextPixels + 3;
    int text_width = 0;
    for (const std::string& line : lines_) {
      std::string_view valid = ValidUtf8Prefix(line);
      XGlyphInfo extents{};
      if (xft != nullptr)
        XftTextExtentsUtf8(display, xft, reinterpret_cast<const FcChar8*>(valid.data()),
                           static_cast<int>(valid.size()), &extents);
      text_width = std::max(text_width, static_cast<int>(extents.xOff));
    }
    // The widest line decides, but never below 160: a text 100 wide gives 160, one 200 wide gives
    // 232.
    width_ = std::max({text_width + 2 * kMargin, kButtonWidth + 2 * kMargin, 160});
    // Two lines of 15 pixels give 16 + 30 + 16 + 23 + 12 = 97. With a width of 160 the button then
    // spans 42 to 117 across and 62 to 85 down.
    height_ =
        kMargin + static_cast<int>(lines_.size()) * line_height_ + kButtonGap + kButtonHeight + kBottomMargin;
    button_ = Rect{(width_ - kButtonWidth) / 2, height_ - kBottomMargin - kButtonHeight,
                   (width_ - kButtonWidth) / 2 + kButtonWidth, height_ - kBottomMargin};

    // Centred over the owner when it shows, else on the desktop.
    ::Window owner_xwindow = 0;
    int area_x = 0, area_y = 0, area_width = 0, area_height = 0;
    backend.DesktopSize(area_width, area_height);
    {
      // The lock covers only the reading of the owner's record and is released before the box is
      // created.
      std::lock_guard lock(backend.mutex_);
      if (auto it = backend.windows_.find(owner); it != backend.windows_.end() && it->second.xwindow != 0) {
        owner_xwindow = it->second.xwindow;
        const WindowInfo& info = it->second.info;
        // A hidden or sizeless owner leaves the desktop as the area, yet the box is still made
        // transient for it below.
        if (info.visible && info.width > 0 && info.height > 0) {
          area_x = info.left;
          area_y = info.top;
          area_width = info.width;
          area_height = info.height;
        }
      }
    }
    XSetWindowAttributes attributes{};
    XColor face{};
    face.red = static_cast<unsigned short>(((kButtonFace >> 16) & 0xFF) * 0x101);
    face.green = static_cast<unsigned short>(((kButtonFace >> 8) & 0xFF) * 0x101);
    face.blue = static_cast<unsigned short>((kButtonFace & 0xFF) * 0x101);
    attributes.background_pixel = XAllocColor(display, backend.colormap(), &face)
                                      ? face.pixel
                                      : WhitePixel(display, DefaultScreen(display));
    // StructureNotifyMask brings the MapNotify that Handle uses to take the focus. The close
    // request is a ClientMessage and needs no bit here.
    attributes.event_mask =
        ExposureMask | StructureNotifyMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask;
    window_ = XCreateWindow(display, DefaultRootWindow(display), area_x + (area_width - width_) / 2,
                            area_y + (area_height - height_) / 2, static_cast<unsigned>(width_),
                            static_cast<unsigned>(height_), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWBackPixel | CWEventMask, &attributes);
    // With this protocol set, the window manager's close button sends a message; without it the
    // manager may cut the whole display connection.
    XSetWMProtocols(display, window_, &backend.wm_delete_window, 1);
    backend.SetTitle(window_, caption.empty() ? ProgramName() : caption);
    WindowFrame frame;
    frame.sizeable = false;
    frame.dialog = true;
    frame.minimize_box = frame.maximize_box = false;
    backend.SetDialogHints(window_, frame, width_, height_);
    if (owner_xwindow != 0) XSetTransientForHint(display, window_, owner_xwindow);
    XWMHints wm_hints{};
    wm_hints.flags = InputHint;
    wm_hints.input = True;
    XSetWMHints(display, window_, &wm_hints);
    XClassHint class_hint{const_cast<char*>("vesk"), const_cast<char*>("MessageBox")};
    XSetClassHint(display, window_, &class_hint);
    // Mapping comes after the title and hints, because window managers read them when the window
    // is mapped.
    XMapRaised(display, window_);
    XFlush(display);
  }

  ~MessageBoxWindow() {
    XDestroyWindow(backend_.display(), window_);
    XFlush(backend_.display());
  }
  MessageBoxWindow(const MessageBoxWindow&) = delete;
  MessageBoxWindow& operator=(const MessageBoxWindow&) = delete;

  // Runs the box's loop until the user closes it.
  void Run() {
    Display* display = backend_.display();
    while (!closed_) {
      // XPending also flushes output and reads what has arrived, so the loop waits only when
      // nothing is queued. A wait that ends without an event just leads back to this test.
      if (XPending(display) == 0) {
        backend_.WaitForEvents(UINT64_MAX);
        continue;
      }
      XEvent event;
      XNextEvent(display, &event);
      if (event.xany.window == window_) {
        Handle(event);
      } else {
        // The inner block ends the lock before Post runs; the messages are gathered in `posts`
        // until then.
        std::vector<PendingPost> posts;
        {
          std::lock_guard lock(backend_.mutex_);
          backend_.HandleEventLocked(event, posts);
        }
        X11Backend::Post(posts);
      }
    }
  }

 private:
  static std::string ProgramName() {
    std::string path = ExecutablePath();
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is kept.
    // "/usr/bin/app" gives "app".
    return path.substr(path.rfind('/') + 1);
  }

  // Right and bottom edges are exclusive: for a button from 42 to 117, x = 116 hits and x = 117
  // misses.
  bool InButton(int x, int y) const {
    return x >= button_.left && x < button_.right && y >= button_.top && y < button_.bottom;
  }

  void Handle(const XEvent& event) {
    switch (event.type) {
      case Expose:
        // `count` tells how many Expose events still follow; drawing on the last one paints the
        // whole box once.
        if (event.xexpose.count == 0) Draw();
        break;
      case MapNotify:
        // Setting the focus on a window that is not yet viewable is an X error, so this waits for
        // the map event.
        XSetInputFocus(backend_.display(), window_, RevertToParent, CurrentTime);
        break;
      case KeyPress: {
        // Index 0 is the key's unshifted symbol, so Shift and other modifiers make no difference.
        KeySym key = XLookupKeysym(const_cast<XKeyEvent*>(&event.xkey), 0);
        if (key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space) closed_ = true;
        break;
      }
      case ButtonPress:
        if (event.xbutton.button == Button1 && InButton(event.xbutton.x, event.xbutton.y)) {
          pressed_ = true;
          Draw();
        }
        break;
      case ButtonRelease:
        // Only a press that began on the button counts. Releasing outside it merely raises the
        // button again, so the user can still back out.
        if (event.xbutton.button == Button1 && pressed_) {
          pressed_ = false;
          if (InButton(event.xbutton.x, event.xbutton.y)) closed_ = true;
          Draw();
        }
        break;
      case ClientMessage:
        if (event.xclient.message_type == backend_.wm_protocols &&
            static_cast<Atom>(event.xclient.data.l[0]) == backend_.wm_delete_window)
          closed_ = true;
        break;
      default:
        break;
    }
  }

  void Draw() {
    std::unique_ptr<Canvas> canvas = MakeCanvas(backend_, window_, 0, 0, Rect{0, 0, width_, height_});
    if (canvas == nullptr) return;
    canvas->FillRect(Rect{0, 0, width_, height_}, kButtonFace);
    for (size_t i = 0; i < lines_.size(); ++i)
      canvas->DrawText(kMargin, kMargin + static_cast<int>(i) * line_height_, lines_[i], font_);
    // The default button: a dark frame round a raised (or, while held, pressed) button.
    Rect button = button_;
    // DrawEdge shrinks the rectangle it is given, hence the copy: `button_` must stay whole for
    // InButton. The 75x23 button loses one pixel a side here and two below, leaving a 69x17 face.
    DrawEdge(*canvas, button, Edge::kFlat, EdgeColors{0x000000});
    DrawEdge(*canvas, button, pressed_ ? Edge::kButtonDown : Edge::kButtonUp, EdgeColors{});
    canvas->FillRect(button, kButtonFace);
    TextExtent label = canvas->MeasureText("OK", font_);
    const int shift = pressed_ ? 1 : 0;
    // DrawText expects the top of the em box, so the label is centred by kTextPixels and not by
    // its line height: (23 - 13) / 2 = 5 below the button's top, plus one while pressed.
    canvas->DrawText(button_.left + (button_.Width() - label.width) / 2 + shift,
                     button_.top + (button_.Height() - kTextPixels) / 2 + shift, "OK", font_);
  }

  X11Backend& backend_;
  Font font_;
  std::vector<std::string> lines_;
  int line_height_ = 0, width_ = 0, height_ = 0;
  Rect button_;
  ::Window window_ = 0;
  bool pressed_ = false;
  // Tested by Run only between events, so the handler that sets it still finishes.
  bool closed_ = false;
};

void X11Backend::ShowMessageBox(HWND owner, const std::string& text_utf8,
                                const std::string& caption_utf8) noexcept {
  try {
    // The box lives inside the try block, so its X window is destroyed on a normal close and also
    // when Run throws.
    MessageBoxWindow box(*this, owner, text_utf8, caption_utf8);
    box.Run();
  } catch (...) {
    // Out of memory: the box is gone; the caller goes on as if the user had closed it.
  }
}

}  // namespace win::x11
