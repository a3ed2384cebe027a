#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <array>

// The toolkit's floor for the calculator window: plain Qt widgets where the form puts its
// six amount fields and its button, at the window's size, and nothing else.
class BareForm : public QWidget {
public:
    BareForm()
    {
        resize(364, 226);
        static constexpr std::array<QRect, 6> places = {{
            {96, 16, 57, 21}, {96, 88, 57, 21}, {96, 131, 57, 21},
            {184, 88, 57, 21}, {184, 131, 57, 21}, {280, 131, 57, 21},
        }};
        for (std::size_t i = 0; i < places.size(); ++i) {
            fields[i] = new QLineEdit(QStringLiteral("0.00"), this);
            fields[i]->setGeometry(places[i]);
        }
        auto* button = new QPushButton(QStringLiteral("Informationen zur MwSt-Umstellung in unserem WIKI"), this);
        button->setGeometry(3, 190, 358, 33);
    }

    std::array<QLineEdit*, 6> fields{};
};
