#pragma once
// The recorder's dialogs: the driver-problem note with its port diagnosis (TForm15), the
// information about the attached recorder (TForm24) and the question before its journal is
// erased (TForm6).

#include "dialogs/resbok_dialog.h"

#include <QStringList>

#include <memory>

namespace Ui {
class TForm15;
class TForm24;
class TForm6;
}

namespace resbok {

class TForm15 : public ResbokDialog {
    Q_OBJECT

public:
    explicit TForm15(QWidget* parent = nullptr);
    ~TForm15() override;

    // The lines "Enhetshanteraren" shows.
    void SetDiagnosis(const QStringList& lines);
    Ui::TForm15* ui() const { return ui_.get(); }

private:
    std::unique_ptr<Ui::TForm15> ui_;
    QStringList diagnosis_;
};

struct DeviceInfo {
    QString model, idText, version, memoryType, gps;
    float memoryUsage = 0;
    int daysLeft = -1;  // -1: unknown
};

class TForm24 : public ResbokDialog {
    Q_OBJECT

public:
    explicit TForm24(QWidget* parent = nullptr);
    ~TForm24() override;

    void Fill(const DeviceInfo& info);
    Ui::TForm24* ui() const { return ui_.get(); }

private:
    std::unique_ptr<Ui::TForm24> ui_;
};

class TForm6 : public ResbokDialog {
    Q_OBJECT

public:
    explicit TForm6(QWidget* parent = nullptr);
    ~TForm6() override;

    void Prepare();  // the focus on "Nej"

    Ui::TForm6* ui() const { return ui_.get(); }

private:
    std::unique_ptr<Ui::TForm6> ui_;
};

} // namespace resbok
