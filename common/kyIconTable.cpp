/*
 * Turns an icon number into a resource path or a pixmap by way of one constant array that is never
 * written. The path lookup and the pixmap loading check the number against the table size
 * separately, so a number outside it is harmless in either. Both pixmap functions go through one
 * loader, and each call reads the image anew because nothing is cached here.
 */
#include "kyIconTable.h"

#include <QString>

namespace {

// The position of a string is its icon number, so inserting or removing one in the middle
// renumbers all that follow. The numbers between the rows give the index of the next string:
// ":tb_copy_element.png" is the third after 40, hence 42. A surplus string fails to compile, but a
// shortage leaves null pointers at the end.
const char* const iconPaths[kyIconCount] = {
    ":ico_fastenings.png", ":ico_geo_tab.png", ":ico_probe.png", ":ico_bestfit_tab.png", ":let_s.png",
    ":let_c.png", ":let_d.png", ":let_x.png", ":let_y.png", ":let_z.png",
    // 10
    ":logo.png", ":logo_mask.png", ":tb_cam_back.png", ":tb_cam_bot.png", ":tb_cam_front.png",
    ":tb_cam_iso.png", ":tb_cam_left.png", ":tb_cam_pan.png", ":tb_cam_right.png", ":tb_cam_rotate.png",
    // 20
    ":tb_cam_top.png", ":tb_cam_zoom_fit.png", ":tb_new.png", ":tb_open.png", ":tb_closeProj.png",
    ":tb_redo.png", ":tb_save.png", ":tb_solid.png", ":tb_undo.png", ":tb_wire.png",
    // 30
    ":ico_fastener.png", ":ico_rivet.png", ":ico_clamp.png", ":ico_swirl.png", ":ico_geometry.png",
    ":tb_question.png", ":tb_add_fastener.png", ":tb_add_rivet.png", ":tb_add_clamp.png", ":tb_add_probe.png",
    // 40
    ":tb_add_swirl.png", ":tb_copy_pattern.png", ":tb_copy_element.png", ":tb_point_explore.png",
    ":tb_measure_distance.png", ":tb_arrange_by_number.png", ":tb_arrange_by_gap.png", ":tb_no_texture.png",
    ":tb_gap_rainbow.png", ":tb_gap_binary.png",
    // 50
    ":tb_gap_balls.png", ":tb_pressure_rainbow.png", ":tb_pressure_binary.png", ":tb_fastening_type.png",
    ":tb_fastening_name.png", ":tb_fastening_index.png", ":tb_fastening_pressure.png", ":tb_fastening_gap.png",
    ":tb_fastening_force.png", ":tb_fastening_pos.png",
    // 60
    ":rainbow_p.png", ":rainbow_g.png", ":tb_deform3d.png", ":tb_toolbars.png", ":tb_holes.png",
    ":tb_camera.png", ":tb_colors.png", ":tb_light.png", ":tb_cam_projection.png", ":ico_monitor_grey.png",
    // 70
    ":ico_monitor_magenta.png", ":tb_mp.png", ":ico_gap_tab.png", ":tb_select_sa.png", ":tb_select_ua.png",
    ":tb_select_si.png", ":tb_select_ui.png", ":tb_select_ss.png", ":tb_select_us.png", ":tb_select_sq.png",
    // 80
    ":tb_select_uq.png", ":tb_select_fg.png", ":ico_hole_tab.png", ":ico_clump_tab.png", ":ico_hole.png",
    ":tb_fastening_info.png", ":ico_export_net.png", ":ico_export_contact.png", ":tb_multinet.png",
    ":tb_test_fasteners_gap.png",
    // 90
    ":ico_script.png", ":tb_js.png", ":ico_current.png", ":ico_empty.png", ":ico_calculate_forces.png",
    ":ico_calc_pressure.png", ":ico_calculate_forces_in_nodes.png", ":ico_init_gap.png", ":ico_customize.png",
    ":tb_test_fasteners_force.png",
    // 100
    ":tb_cameraSave.png", ":tb_cameraLoad.png", ":tb_gap_arrows.png"};

QPixmap loadIcon(int index, int size)
{
    QPixmap loaded;
    // The range tests come first so that the array is never indexed with a bad number.
    if (index >= 0 && index < kyIconCount && loaded.load(QString::fromLatin1(iconPaths[index])))
        return loaded;
    // An image that cannot be loaded leaves a blank pixmap of the made size.
    QPixmap blank(size, size);
    // A pixmap made from a size alone has undefined contents until it is filled.
    blank.fill(Qt::transparent);
    return blank;
}

} // namespace

QString iconPath(int index)
{
    if (index < 0 || index >= kyIconCount)
        return QString();
    return QString::fromLatin1(iconPaths[index]);
}

QPixmap iconPixmap32(int index)
{
    return loadIcon(index, 32);
}

QPixmap iconPixmap16(int index)
{
    return loadIcon(index, 16);
}
