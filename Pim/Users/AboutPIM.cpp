// The About box.
#include "Pim/Users/AboutPIM.h"

#include "platform/programstart.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

// Builds the About box once and fills in its texts each time the program shows it. The constructor
// creates the widgets without wording; showEvent calls FormShow, which reads the strings and puts
// in the version. A click on the address label reaches URLClick through eventFilter. The widgets
// belong to the dialog through their Qt parents, so they go when it does.
TAboutForm::TAboutForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    AboutPanel = new QFrame(this);
    AboutPanel->setObjectName("AboutPanel");
    AboutPanel->setFrameShape(QFrame::StyledPanel);
    AboutIcon = new QLabel(AboutPanel);
    AboutIcon->setObjectName("AboutIcon");
    AboutIcon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
    ProductName = new QLabel(AboutPanel);
    ProductName->setObjectName("ProductName");
    Version = new QLabel(AboutPanel);
    Version->setObjectName("Version");
    Copyright = new QLabel(AboutPanel);
    Copyright->setObjectName("Copyright");
    URL = new QLabel(AboutPanel);
    URL->setObjectName("URL");
    URL->setCursor(Qt::PointingHandCursor);
    URL->setWordWrap(true);
    QPalette blue = URL->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    URL->setPalette(blue);
    // A plain QLabel has no clicked signal, so the dialog watches the label's events itself.
    URL->installEventFilter(this);
    // The texts come from outside the program: never read them as markup.
    for (QLabel *label : {ProductName, Version, Copyright, URL})
        label->setTextFormat(Qt::PlainText);

    OKButton = new QPushButton(this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto *texts = new QVBoxLayout;
    for (QLabel *label : {ProductName, Version, Copyright, URL})
        texts->addWidget(label);
    auto *panel = new QHBoxLayout(AboutPanel);
    panel->addWidget(AboutIcon, 0, Qt::AlignTop);
    panel->addLayout(texts, 1);
    auto *form = new QVBoxLayout(this);
    form->addWidget(AboutPanel);
    form->addWidget(OKButton, 0, Qt::AlignHCenter);
}

void TAboutForm::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, such as a restore after minimizing, and
    // need no new texts.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

bool TAboutForm::eventFilter(QObject *watched, QEvent *event)
{
    // The type test must come before the cast: only then is the event known to be a QMouseEvent.
    if (watched == URL && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        URLClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutForm::FormShow()
{
    setWindowTitle(Strings.Text(STR_ABOUT_CAPTION));
    ProductName->setText(Strings.Text(STR_PRODUCT_NAME));
    // The format comes from the language module: only its first %s is
    // replaced, and it is never handed to a printf-style formatter.
    QString version = Strings.Text(STR_VERSION_FORMAT);
    // Without a %s, indexOf gives -1 and the text stays as it is. "V %s" with version 1.2 becomes
    // "V 1.2".
    if (qsizetype at = version.indexOf(QLatin1String("%s")); at >= 0)
        version.replace(at, 2, QCoreApplication::applicationVersion());
    Version->setText(version);
    Copyright->setText(Strings.Text(STR_RIGHTS_NOTICE));
    URL->setText(Strings.Text(STR_HOME_PAGE_URL));
    OKButton->setText(Strings.Text(STR_OK));
}

void TAboutForm::URLClick()
{
    // Opens exactly the text on the label, so FormShow must have run first.
    OpenWithDesktop(URL->text().toStdString());
}

void ShowAbout()
{
    TAboutForm form;
    // Returns only once the box is closed; the form is then destroyed on leaving the function.
    form.exec();
}
