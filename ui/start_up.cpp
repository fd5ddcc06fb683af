#include "ui/start_up.h"

#include "app/application.h"
#include "ui/about_form.h"
#include "ui/focus_mark.h"
#include "ui/forms.h"
#include "ui/image.h"
#include "ui/main_form.h"
#include "ui/port_form.h"
#include "ui/settings.h"
#include "ui/skin.h"

#include <QIcon>
#include <QMessageBox>
#include <QTimer>

void PrepareApplication()
{
    LoadSkin();
    TFocusMark::Install();
    QApplication::setWindowIcon(QIcon(PictureFromResource(QStringLiteral(":/icons/app.pixels"))));
    Application->Initialize();
    Application->MainFormOnTaskBar = true;
    Application->Title = QStringLiteral("Morvel SMS Controller");
}

void CreateProgramForms()
{
    Application->CreateForm(Form4);
    Application->CreateForm(Form1);
    Application->CreateForm(Form2);
    // Said in a box that does not stop the user, once the call that found it has returned:
    // the window goes on as it would with no settings at all.
    SetSettingsProblemReporter([](const QString& Text) {
        QTimer::singleShot(0, Application, [Text] {
            auto* Box = new QMessageBox(QMessageBox::Warning, Application->Title, Text,
                                        QMessageBox::Ok, Application->MainForm());
            Box->setObjectName(QStringLiteral("SettingsNotice"));
            Box->setAttribute(Qt::WA_DeleteOnClose);
            Box->setModal(false);
            Box->show();
        });
    });
}
