#pragma once
// The skin engine of the windows, as little as the program needs: a skin file path and an
// active switch. Switched on with a path that names an existing file, it reads the file as a
// Qt style sheet (UTF-8) and applies it to the whole application; switched off, it restores
// the style sheet that was in force before. A path that names no file, or a file that cannot
// be read, changes nothing and shows nothing.
#include "shared/dressing.h"

#include <QObject>
#include <QString>

#include <string>

namespace moxe::widgets {

class SkinData : public QObject, public shared::SkinComponent {
    Q_OBJECT
public:
    explicit SkinData(QObject* parent = nullptr);
    // Restores the application's earlier style sheet when this skin is still in force.
    ~SkinData() override;

    // A Windows path (CP949), mapped onto the file system when the skin is applied. Changing
    // it while active applies the new file.
    void setSkinFile(const std::string& windowsPath) override;
    void setActive(bool active) override;

    const std::string& skinFile() const { return skinFile_; }
    bool active() const { return active_; }
    // True while a style sheet of this component is in force.
    bool applied() const { return applied_; }

    // Puts the style sheet of a skin file in force before any window exists, where it costs
    // one polish of each control when shown instead of a second one of every control that
    // exists when the skin is switched on. A skin component switched on later with the same
    // file finds it in force and changes nothing; one that cannot read the file does nothing.
    static void prepareSkin(const std::string& windowsPath);

private:
    void update();
    void restore();

    std::string skinFile_;
    bool active_ = false;
    bool applied_ = false;
    QString previousSheet_;
};

} // namespace moxe::widgets
