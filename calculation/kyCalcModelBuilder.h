#pragma once
// The build of the contact model of an opened project: its calculation nets
// (structure and initial-gap files) and the problems of every net (stiffness,
// constraint maps, flexibility with the dual and relative problems, gravity),
// from the files the assembly's project description names. The project open
// calls both steps after the project file was read.

class QString;
class kyContactModel;

class kyCalcModelBuilder
{
public:
    // Makes the net set and reads every net. 0, or 10 (a structure file) or
    // 16 (an initial-gap file) with the failing file as error detail.
    static int buildNets(kyContactModel* model);
    // Fills the problems of every net; the caches go to dataFolder +
    // "/calc_tmp". 0, or 10 with the failing file as error detail.
    static int buildProblems(kyContactModel* model, const QString& dataFolder);
};
