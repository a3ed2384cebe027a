/*
 * Shows the plain-widget window by itself until it is closed.
 */
#include "bench/BareForm.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    BareForm form;
    form.show();
    return app.exec();
}
