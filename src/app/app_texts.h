#pragma once
// The fixed texts of the main program, all in one place, as CP949 bytes.
#include <array>
#include <string>

namespace moxe::app {

struct AppTexts {
    std::string applicationTitle; // the task bar's title and the caption of plain boxes
    std::string caption;          // the main window's caption

    std::string btnAdd, btnUpdate, btnDelete, btnInquiry, btnQuery, btnExcel, btnClose;
    std::string programName;
    std::string topicCaption;
    std::string targetCaption, ageBandCaption, regionCaption, carrierCaption, lostPhoneCaption;
    std::string releasedCaption, giftCaption, dateBasisCaption, periodCaption;
    std::string tilde, yes, no;
    std::string byCurrentDate, byReceiptDate;
    std::string all;
    std::string message;

    // The statistics inquiry and the toolbar actions.
    std::string chooseTopicFirst; // the inquiry without a topic
    std::string serviceCallError; // caption of the box of a failed inquiry call
    std::string inquiryDone;      // status panel 1 after a successful inquiry
    std::string exportStem;       // the spreadsheet export's file stem
    std::string queryFile;        // the query text file, relative to the working folder
    std::string viewerCommand;    // the text viewer's command line with the query text file

    // The grid's context menu.
    std::string menuCounts, menuRowShares, menuColumnShares, menuChart, menuSaveXlsx;
    std::string xlsxFilter; // the file dialog's filter of workbooks
    // The criteria's names in the workbook, as moxe-stat names them: topic, work date, serial,
    // group, age band, region, carrier, mislaid handset, released, gift, date basis, period.
    std::array<std::string, 12> criteriaNames;
};

const AppTexts& texts();

} // namespace moxe::app
