#pragma once
// A dialog shown whole: every dialog goes through ExecModal, which grows it to what its texts need
// before it is shown.

class QString;
class QWidget;

namespace resbok {

// Grows a window so its layout's texts are shown whole: at least the layout's minimum, the
// height that its word-wrapped labels need at the window's width, and the width its title needs,
// never beyond the screen's free area. A dialog of fixed width gets that width as its fixed one.
void FitToTexts(QWidget& window);

// For the framework's own dialogs, which FitToTexts alone shows at their layout's minimum: each
// combo box gets the width its longest entry needs (the print dialog's printer list), and the
// window the width its parts need, hidden ones too (the print dialog's options, shown later).
void FitFrameworkDialog(QWidget& window);

// The width a window needs for the window manager to show this title whole beside its buttons.
int TitleBarWidth(const QString& title);

} // namespace resbok
