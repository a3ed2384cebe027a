#include "Application.h"
#include "kv.Solvarin.Hf.h"

int main(int argc, char* argv[])
{
    TApplication app(argc, argv);
    TFormSolvarin FormSolvarin;
    FormSolvarin.show();
    return app.exec();
}
